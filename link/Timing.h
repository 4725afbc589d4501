#pragma once

// Every wait the controller's protocol asks of us, in milliseconds, in one place.
// The transfers receive a Timing by value, so tests can run the real procedures with
// the same steps on a virtual clock, and benchmarks can compare against these figures.
struct Timing {
    int afterSectionRead = 5000;   // after a read-section command has drained
    int beforeUploadCr = 5;        // before every CR byte of a section upload
    int afterSectionWrite = 2000;  // closing wait of every restored section
    int afterError = 100;          // status shown after a failed section read
    int parameterReply = 500;      // after a read- or write-parameter command has drained
    int finishedPause = 1000;      // "Finished" shown at the end of a recipe file
    int mixLogStart = 1000;        // after the mix log header is written
    int probeReply = 2000;         // after the mix log probe has drained
    int beforeMixLogRequest = 2000;
    int mixLogGather = 10000;      // after the mix log request has drained
    int newFolderPause = 250;      // after creating a folder, before the list refreshes
    int replySilence = 250;        // ReadReply gives up after this long with no byte
    int dotInterval = 1500;        // one progress dot per tick of Timer1

    static Timing production() { return Timing{}; }
};
