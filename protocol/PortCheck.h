#pragma once

#include "protocol/Transfer.h"

// The first step of every transfer: without an open port nothing is asked, created or sent,
// and the view hears so. True when the run must end here (as NotStarted). The line's quiet
// wait (LineQuiet.h) comes later, once the run's questions have been answered.
inline bool portMissing(Transfer& t) {
    if (!t.line.portOpen()) {
        t.view.report(events::failure(Cause::NoPortOpen));
        return true;
    }
    return false;
}
