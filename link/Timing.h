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
    int mixLogGather = 10000;  // after the mix log request has drained
    int newFolderPause = 250;  // after creating a folder, before the list refreshes
    int replySilence = 250;    // ReadReply gives up after this long with no byte
    int dotInterval = 1500;    // one progress dot per tick of Timer1
    // Between exchanges the window's link thread looks this often whether its port is still
    // there (SerialLink::lookAtPort), so a pulled adapter is told at once.
    int portLook = 2000;
    // The fast pace (transfers/Exchange.h): an answer is taken for its command's only when it
    // begins this soon after the command has drained (a deaf controller's stray comes later);
    // the line stays quiet this long after a run's first fast answer and at each checkpoint.
    int fastAnswerStart = 40;
    int fastGuard = 60;
    // The longest a run waits for the line to go quiet before its first command; a line that
    // keeps talking past it ends the run.
    int quietLimit = 30000;

    // How long the line must stay quiet before a run's first command when the last run on it
    // may have left an answer on its way (stopped, killed, or failed waiting for one): longer
    // than any answer may take to begin under the protocol (the mix log's, 10000 ms after its
    // request, read until the reply silence), so whatever answer is still due has come first.
    int quietAfterUnsettled() const { return mixLogGather + 2 * replySilence; }
    // The same when the last run ended with its last answer in: the reply silence, the time
    // after which a read takes the controller to have finished, so that bytes which closely
    // follow that answer are not taken for the first answer of this run.
    int quietAfterSettled() const { return replySilence; }

    static Timing production() { return Timing{}; }
};
