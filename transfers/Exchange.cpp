#include "Exchange.h"

#include <chrono>

namespace {

using std::chrono::milliseconds;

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
    t.line.setUnsettled(true);
    t.line.sendCommand(command);
    return t.line.now();
}

void answerComplete(Transfer& t) {
    t.line.setUnsettled(false);
}

AnswerWait awaitAnswer(Transfer& t, int ms, bool fast) {
    t.line.WaitDrained();
    AnswerWait wait{fast, t.line.now() + milliseconds(ms)};
    if (!fast)
        t.line.Delay(ms);
    return wait;
}

bool readAnswerLine(Transfer& t, const AnswerWait& wait) {
    t.state.ReplyOk = wait.fast ? t.line.ReadReplyNotBefore(t.state.RxLine, wait.defaultEnd)
                                : t.line.ReadReply(t.state.RxLine);
    return t.state.ReplyOk;
}

bool settleFastAnswer(Transfer& t, const AnswerWait& wait) {
    // The default pace empties the buffers and sends its next command at the end of its wait;
    // from that moment on the fast pace does the same.
    if (!wait.fast || t.line.now() >= wait.defaultEnd)
        return true;
    const Line::QuietWait after =
        t.line.waitQuiet(milliseconds(t.timing.replySilence), wait.defaultEnd);
    if (!after.quiet || !after.onlyLineEnds)
        t.pace.keepDefault();
    return after.onlyLineEnds;
}

bool repeatAtDefaultPace(Transfer& t, const AnswerWait& wait) {
    // A stop cuts a wait short; that is not the controller's silence.
    if (!wait.fast || t.line.cancelled())
        return false;
    t.pace.repeating();
    return true;
}

bool noSecondAnswer(Transfer& t, Line::TimePoint firstAsked, Line::TimePoint repeatAsked) {
    const auto apart = std::chrono::ceil<milliseconds>(repeatAsked - firstAsked);
    const milliseconds watch = apart + milliseconds(t.timing.replySilence);
    t.line.ClearBuffers();
    return t.line.waitQuiet(watch, t.line.now() + watch).onlyLineEnds;
}

void askForLine(Transfer& t, std::string_view command, int ms) {
    const Line::TimePoint asked = sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    if (readAnswerLine(t, wait) && settleFastAnswer(t, wait)) {
        answerComplete(t);
        return;
    }
    if (!repeatAtDefaultPace(t, wait))
        return;
    const Line::TimePoint again = sendFresh(t, command);
    if (readAnswerLine(t, awaitAnswer(t, ms, false)) && !noSecondAnswer(t, asked, again))
        t.state.ReplyOk = false;
    if (t.state.ReplyOk)
        answerComplete(t);
}

bool askForConfirmation(Transfer& t, std::string_view command, int ms, std::string_view taken) {
    const Line::TimePoint asked = sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, ms, t.pace.fastNext());
    const bool wholeLine = wait.fast && t.line.waitForLine(wait.defaultEnd);
    const std::string first = firstTwo(t);
    if (wholeLine) {
        // The rest of the confirmation's line belongs to it; only what follows that line is
        // looked at. A whole line that says something else is the controller's refusal, at
        // either pace, as long as nothing follows it either.
        std::string rest;
        if (first.find('\r') == std::string::npos)
            t.line.ReadReply(rest);
        if (settleFastAnswer(t, wait)) {
            answerComplete(t);
            return first == taken;
        }
    } else if (first == taken) {
        answerComplete(t);
        return true;
    } else if (first.size() == 2) {
        // At the default pace two characters are the controller's whole say.
        if (!wait.fast)
            answerComplete(t);
    }
    if (!repeatAtDefaultPace(t, wait))
        return first == taken;
    const Line::TimePoint again = sendFresh(t, command);
    awaitAnswer(t, ms, false);
    const std::string second = firstTwo(t);
    if (second != taken) {
        if (second.size() == 2)
            answerComplete(t);
        return false;
    }
    // The rest of the confirmation's line is not a second answer.
    std::string rest;
    t.line.ReadReply(rest);
    if (!noSecondAnswer(t, asked, again))
        return false;
    answerComplete(t);
    return true;
}
