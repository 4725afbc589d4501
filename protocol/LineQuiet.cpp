#include "protocol/LineQuiet.h"

#include <chrono>
#include <string>

std::optional<Outcome> waitForQuietLine(Transfer& t) {
    const bool unsettled = t.line.leftUnsettled();
    const std::chrono::milliseconds quiet =
        unsettled ? t.timing.quietAfterUnsettled() : t.timing.quietAfterSettled();
    if (unsettled)
        t.view.report(events::progress(Step::WaitingForQuiet));
    const Line::QuietWait wait = t.line.waitQuiet(quiet, t.line.now() + t.timing.quietLimit);
    if (wait.quiet) {
        // Nothing can still be on its way: the next run need not wait long either.
        t.line.setUnsettled(false);
        if (unsettled)
            t.view.report(events::progress(Step::Quiet));
        return std::nullopt;
    }
    if (t.line.cancelled()) {
        t.view.report(events::end(Ending::Stopped, Outcome::Cancelled));
        return Outcome::Cancelled;
    }
    if (!t.line.portOpen()) {
        t.view.report(events::failure(Cause::NoPortOpen));
        return Outcome::Failed;
    }
    // The wait ran its full course: whatever answer was due has come and gone in it, so the
    // next run need not wait long. What keeps talking is no answer of ours; the user is told
    // to see to it.
    t.line.setUnsettled(false);
    RunEvent failed = events::failure(Cause::LineNotQuiet);
    failed.which = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(t.timing.quietLimit).count());
    t.view.report(failed);
    return Outcome::Failed;
}
