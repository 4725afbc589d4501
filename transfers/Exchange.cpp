#include "Exchange.h"

#include <chrono>

namespace {

void sendFresh(Transfer& t, std::string_view command) {
    t.line.ClearBuffers();
    t.line.sendCommand(command);
}

// The first two characters waiting, fewer when fewer have come.
std::string firstTwo(Transfer& t) {
    std::string chars;
    for (int i = 0; i < 2; ++i) {
        if (const auto c = t.line.takeChar())
            chars += *c;
    }
    return chars;
}

// A fast exchange that came back without its answer is asked again, unless the user stopped
// the run: a stop is not the controller's silence.
bool repeatAtDefaultPace(Transfer& t, const AnswerWait& wait) {
    if (!wait.fast || t.line.cancelled())
        return false;
    t.pace.repeating();
    return true;
}

}  // namespace

AnswerWait awaitAnswer(Transfer& t, int ms, bool fast) {
    t.line.WaitDrained();
    AnswerWait wait{fast, t.line.now() + std::chrono::milliseconds(ms)};
    if (!fast)
        t.line.Delay(ms);
    return wait;
}

bool readAnswerLine(Transfer& t, const AnswerWait& wait) {
    t.state.ReplyOk = wait.fast ? t.line.ReadReplyNotBefore(t.state.RxLine, wait.defaultEnd)
                                : t.line.ReadReply(t.state.RxLine);
    return t.state.ReplyOk;
}

void askForLine(Transfer& t, std::string_view command, int ms) {
    sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    if (readAnswerLine(t, wait) || !repeatAtDefaultPace(t, wait))
        return;
    sendFresh(t, command);
    readAnswerLine(t, awaitAnswer(t, ms, false));
}

bool askForConfirmation(Transfer& t, std::string_view command, int ms, std::string_view taken) {
    sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    const bool wholeLine = wait.fast && t.line.waitForLine(wait.defaultEnd);
    if (firstTwo(t) == taken)
        return true;
    // A whole line that says something else is the controller's refusal, at either pace.
    if (wholeLine || !repeatAtDefaultPace(t, wait))
        return false;
    sendFresh(t, command);
    awaitAnswer(t, ms, false);
    return firstTwo(t) == taken;
}
