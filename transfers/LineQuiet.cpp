#include "LineQuiet.h"

#include "Texts.h"

#include <chrono>
#include <string>

std::optional<Outcome> waitForQuietLine(Transfer& t) {
    const bool unsettled = t.line.leftUnsettled();
    const std::chrono::milliseconds quiet =
        unsettled ? t.timing.quietAfterUnsettled() : t.timing.quietAfterSettled();
    if (unsettled)
        t.view.setStatus(std::string(texts::kWaitingForQuiet));
    const Line::QuietWait wait = t.line.waitQuiet(quiet, t.line.now() + t.timing.quietLimit);
    if (wait.quiet) {
        // Nothing can still be on its way: the next run need not wait long either.
        t.line.setUnsettled(false);
        if (unsettled)
            t.view.setStatus({});
        return std::nullopt;
    }
    t.state.TransferFailed = true;
    if (t.line.cancelled()) {
        t.view.setStatus(std::string(texts::kStopped));
        return Outcome::Cancelled;
    }
    if (!t.line.portOpen()) {
        t.view.setStatus(std::string(texts::kNoPortOpen));
        return Outcome::Failed;
    }
    // The wait ran its full course: whatever answer was due has come and gone in it, so the
    // next run need not wait long. What keeps talking is no answer of ours; the user is told
    // to see to it.
    t.line.setUnsettled(false);
    t.view.setStatus(texts::lineNotQuiet(static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(t.timing.quietLimit).count())));
    return Outcome::Failed;
}
