#pragma once

#include "Texts.h"
#include "TransferState.h"

#include <string>

// The first step of every transfer: without an open port nothing is asked, created or sent,
// and the status says so. True when the run must end here (as NotStarted). The line's quiet
// wait (LineQuiet.h) comes later, once the run's questions have been answered.
inline bool portMissing(Transfer& t) {
    if (!t.line.portOpen()) {
        t.view.setStatus(std::string(texts::kNoPortOpen));
        t.state.TransferFailed = true;
        return true;
    }
    return false;
}
