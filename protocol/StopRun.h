#pragma once

#include "protocol/ProgressDots.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"

#include <string>

// A run the user stopped: its file closed, the dots off, the run failed and said so once.
// `kept` says what the run left on disk, when that needs saying.
template <class File>
Outcome stopRun(Transfer& t, File& file, ProgressDots& dots, events::KeptAside kept = {}) {
    file.close();
    dots.stop();
    t.view.report(
        events::withKept(events::end(Ending::Stopped, Outcome::Cancelled), std::move(kept)));
    return Outcome::Cancelled;
}
