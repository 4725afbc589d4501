#pragma once

#include "Outcome.h"
#include "ProgressDots.h"
#include "Texts.h"
#include "TransferState.h"

#include <string>

// A run the user stopped: its file closed, the dots off, the run failed and said so once.
template <class File>
Outcome stopRun(Transfer& t, File& file, ProgressDots& dots) {
    file.close();
    dots.stop();
    t.state.TransferFailed = true;
    t.view.setStatus(std::string(texts::kStopped));
    return Outcome::Cancelled;
}
