#include "LineQuiet.h"

#include "Texts.h"

#include <chrono>
#include <string>

bool letLineGoQuiet(Transfer& t) {
    using std::chrono::milliseconds;
    const bool unsettled = t.line.leftUnsettled();
    const int quiet = unsettled ? t.timing.quietAfterUnsettled() : t.timing.quietAfterSettled();
    if (unsettled)
        t.view.setStatus(std::string(texts::kWaitingForQuiet));
    const Line::QuietWait wait =
        t.line.waitQuiet(milliseconds(quiet), t.line.now() + milliseconds(t.timing.quietLimit));
    if (wait.quiet) {
        // Nothing can still be on its way: the next run need not wait long either.
        t.line.setUnsettled(false);
        if (unsettled)
            t.view.setStatus({});
        return true;
    }
    t.state.TransferFailed = true;
    if (t.line.cancelled())
        t.view.setStatus(std::string(texts::kStopped));
    else if (!t.line.portOpen())
        t.view.setStatus(std::string(texts::kNoPortOpen));
    else {
        // Whatever keeps talking may yet answer something: the next run waits long too.
        t.line.setUnsettled(true);
        t.view.setStatus(texts::lineNotQuiet(t.timing.quietLimit / 1000));
    }
    return false;
}
