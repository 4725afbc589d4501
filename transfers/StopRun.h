#pragma once

#include "Outcome.h"
#include "ProgressDots.h"
#include "Transfer.h"

#include <string>

// A run the user stopped: its file closed, the dots off, the run failed and said so once.
// `note` says what the run left on disk, when that needs saying.
template <class File>
Outcome stopRun(Transfer& t, File& file, ProgressDots& dots, const std::string& note = {}) {
    file.close();
    dots.stop();
    t.view.report(events::end(Ending::Stopped, Outcome::Cancelled, note));
    return Outcome::Cancelled;
}
