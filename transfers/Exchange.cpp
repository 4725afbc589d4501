#include "Exchange.h"

#include <chrono>

namespace {

// The first two characters waiting, fewer when fewer have come.
std::string firstTwo(Transfer& t) {
    std::string chars;
    for (int i = 0; i < 2; ++i) {
        if (const auto c = t.line.takeChar())
            chars += *c;
    }
    return chars;
}

}  // namespace

Line::TimePoint sendFresh(Transfer& t, std::string_view command) {
    t.line.ClearBuffers();
    t.line.sendCommand(command);
    return t.line.now();
}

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

bool repeatAtDefaultPace(Transfer& t, const AnswerWait& wait) {
    // A stop cuts a wait short; that is not the controller's silence.
    if (!wait.fast || t.line.cancelled())
        return false;
    t.pace.repeating();
    return true;
}

bool noSecondAnswer(Transfer& t, Line::TimePoint firstAsked, Line::TimePoint repeatAsked) {
    using std::chrono::milliseconds;
    const auto apart = std::chrono::ceil<milliseconds>(repeatAsked - firstAsked);
    t.line.Delay(static_cast<int>(apart.count()) + t.timing.replySilence);
    while (const auto c = t.line.takeChar()) {
        if (*c != '\r' && *c != '\n')
            return false;
    }
    return true;
}

void askForLine(Transfer& t, std::string_view command, int ms) {
    const Line::TimePoint asked = sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    if (readAnswerLine(t, wait) || !repeatAtDefaultPace(t, wait))
        return;
    const Line::TimePoint again = sendFresh(t, command);
    if (readAnswerLine(t, awaitAnswer(t, ms, false)) && !noSecondAnswer(t, asked, again))
        t.state.ReplyOk = false;
}

bool askForConfirmation(Transfer& t, std::string_view command, int ms, std::string_view taken) {
    const Line::TimePoint asked = sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    const bool wholeLine = wait.fast && t.line.waitForLine(wait.defaultEnd);
    if (firstTwo(t) == taken)
        return true;
    // A whole line that says something else is the controller's refusal, at either pace.
    if (wholeLine || !repeatAtDefaultPace(t, wait))
        return false;
    const Line::TimePoint again = sendFresh(t, command);
    awaitAnswer(t, ms, false);
    if (firstTwo(t) != taken)
        return false;
    // The rest of the confirmation's line is not a second answer.
    std::string rest;
    t.line.ReadReply(rest);
    return noSecondAnswer(t, asked, again);
}
