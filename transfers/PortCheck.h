#pragma once

#include "LineQuiet.h"
#include "Texts.h"
#include "TransferState.h"

#include <string>

// The first step of every transfer: without an open port nothing is asked, created or sent,
// and the status says so; then the line goes quiet (see LineQuiet.h), which can also end the
// run before anything is asked. True when the run must end here (as NotStarted).
inline bool portMissing(Transfer& t) {
    if (!t.line.portOpen()) {
        t.view.setStatus(std::string(texts::kNoPortOpen));
        t.state.TransferFailed = true;
        return true;
    }
    return !letLineGoQuiet(t);
}
