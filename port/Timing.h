#pragma once

#include <chrono>

// Every wait the controller's protocol asks of us, in one place.
// The transfers receive a Timing by value, so tests can run the real procedures with
// the same steps on a virtual clock, and benchmarks can compare against these figures.
struct Timing {
    // After a read-section command has drained.
    std::chrono::milliseconds afterSectionRead{5000};
    // Before every CR byte of a section upload.
    std::chrono::milliseconds beforeUploadCr{5};
    // Closing wait of every restored section.
    std::chrono::milliseconds afterSectionWrite{2000};
    // Status shown after a failed section read.
    std::chrono::milliseconds afterError{100};
    // After a read- or write-parameter command has drained.
    std::chrono::milliseconds parameterReply{500};
    // "Finished" shown at the end of a recipe file.
    std::chrono::milliseconds finishedPause{1000};
    // After the mix log header is written.
    std::chrono::milliseconds mixLogStart{1000};
    // After the mix log probe has drained.
    std::chrono::milliseconds probeReply{2000};
    std::chrono::milliseconds beforeMixLogRequest{2000};
    // After the mix log request has drained.
    std::chrono::milliseconds mixLogGather{10000};
    // After creating a folder, before the list refreshes.
    std::chrono::milliseconds newFolderPause{250};
    // ReadReply gives up after this long with no byte.
    std::chrono::milliseconds replySilence{250};
    // One progress dot per tick of Timer1.
    std::chrono::milliseconds dotInterval{1500};
    // Between exchanges the window's link thread looks this often whether its port is still
    // there (SerialLink::lookAtPort), so a pulled adapter is told at once.
    std::chrono::milliseconds portLook{2000};
    // The fast pace (protocol/Exchange.h): an answer is taken for its command's only when it
    // begins this soon after the command has drained (a deaf controller's stray comes later);
    // the line stays quiet this long after a run's first fast answer and at each checkpoint.
    std::chrono::milliseconds fastAnswerStart{40};
    std::chrono::milliseconds fastGuard{60};
    // The longest a run waits for the line to go quiet before its first command; a line that
    // keeps talking past it ends the run.
    std::chrono::milliseconds quietLimit{30000};

    // How long the line must stay quiet before a run's first command when the last run on it
    // may have left an answer on its way (stopped, killed, or failed waiting for one): longer
    // than any answer may take to begin under the protocol (the mix log's, 10000 ms after its
    // request, read until the reply silence), so whatever answer is still due has come first.
    std::chrono::milliseconds quietAfterUnsettled() const {
        return mixLogGather + 2 * replySilence;
    }
    // The same when the last run ended with its last answer in: the reply silence, the time
    // after which a read takes the controller to have finished, so that bytes which closely
    // follow that answer are not taken for the first answer of this run.
    std::chrono::milliseconds quietAfterSettled() const { return replySilence; }

    static Timing production() { return Timing{}; }
};
