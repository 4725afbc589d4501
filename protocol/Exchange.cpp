#include "protocol/Exchange.h"

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;

// One character of 10 bits at 9600 baud.
constexpr auto kCharTime = std::chrono::microseconds(1042);

// The first two characters waiting, fewer when fewer have come.
std::string firstTwo(Transfer& t) {
    std::string chars;
    for (int i = 0; i < 2; ++i) {
        if (const auto c = t.line.takeChar())
            chars += *c;
    }
    return chars;
}

// True when nothing but LF bytes (which every read drops, and which end many controllers'
// lines after their CR) is waiting or comes for `quiet`. What came is taken.
bool staysQuiet(Transfer& t, milliseconds quiet) {
    if (t.line.waitForLine(t.line.now() + quiet))
        return false;
    while (const std::optional<char> c = t.line.takeChar()) {
        if (*c != '\n')
            return false;
    }
    return true;
}

}  // namespace

Line::TimePoint sendFresh(Transfer& t, std::string_view command) {
    // At the fast pace nothing but the answers may have come since the last one. What did is
    // looked at before it goes, never dropped unseen: a stray cut in two by emptying the
    // buffers (its "?" gone, its "10" CR still to come) would pass for the next answer.
    if (t.pace.fastNow()) {
        if (t.line.clearBuffersSeeing())
            t.pace.distrust();
    } else {
        t.line.ClearBuffers();
    }
    t.line.setUnsettled(true);
    t.line.sendCommand(command);
    return t.line.now();
}

void answerComplete(Transfer& t) {
    t.line.setUnsettled(false);
}

AnswerWait awaitAnswer(Transfer& t, std::chrono::milliseconds pause) {
    t.line.WaitDrained();
    const bool fast = t.pace.fastNow();
    const Line::TimePoint drained = t.line.now();
    AnswerWait wait{fast, drained, drained + pause};
    if (!fast)
        t.line.Delay(pause);
    return wait;
}

Reply readAnswerLine(Transfer& t, const AnswerWait& wait) {
    Reply reply;
    reply.ended = wait.fast ? t.line.ReadReplyNotBefore(reply.text, wait.defaultEnd)
                            : t.line.ReadReply(reply.text);
    return reply;
}

void judgeAnswerStart(Transfer& t, const AnswerWait& wait, std::size_t lineBytes) {
    if (!wait.fast)
        return;
    // The line and its CR took their time on the wire before the CR came.
    const Line::TimePoint began = t.line.now() - kCharTime * static_cast<long long>(lineBytes + 1);
    if (began - wait.drained > t.timing.fastAnswerStart)
        t.pace.distrust();
}

void fastAnswerTaken(Transfer& t) {
    if (!t.pace.fastNow() || !t.pace.firstAnswer())
        return;
    if (!staysQuiet(t, t.timing.fastGuard))
        t.pace.distrust();
}

Reply askForLine(Transfer& t, std::string_view command, std::chrono::milliseconds pause) {
    sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, pause);
    Reply reply = readAnswerLine(t, wait);
    if (!reply.ended) {
        // No whole line: at the fast pace the default pace judges it.
        if (wait.fast)
            t.pace.distrust();
        return reply;
    }
    judgeAnswerStart(t, wait, reply.text.size());
    answerComplete(t);
    fastAnswerTaken(t);
    return reply;
}

bool askForConfirmation(Transfer& t, std::string_view command, std::chrono::milliseconds pause,
                        std::string_view taken, std::string* answer) {
    sendFresh(t, command);
    const AnswerWait wait = awaitAnswer(t, pause);
    if (!wait.fast) {
        // The first two characters there at the end of the wait; two are the controller's
        // whole say.
        const std::string first = firstTwo(t);
        if (answer)
            *answer = first;
        if (first.size() == 2)
            answerComplete(t);
        return first == taken;
    }

    // At the fast pace the confirmation is taken once its whole line has come; the rest of
    // that line belongs to it.
    if (!t.line.waitForLine(wait.defaultEnd)) {
        t.pace.distrust();
        return false;
    }
    const std::string first = firstTwo(t);
    if (answer)
        *answer = first;
    std::string rest;
    if (first.find('\r') == std::string::npos)
        t.line.ReadReply(rest);
    judgeAnswerStart(t, wait, first.substr(0, first.find('\r')).size() + rest.size());
    answerComplete(t);
    fastAnswerTaken(t);
    // A refusal is judged at the default pace.
    if (first != taken)
        t.pace.distrust();
    return first == taken;
}

bool passToRedo(Transfer& t, bool succeeded) {
    if (!t.pace.fastNow() || t.line.cancelled())
        return false;
    if (succeeded && !t.pace.distrusted() && staysQuiet(t, t.timing.fastGuard))
        return false;
    // Whatever the fast pass left on its way comes and goes before the default pass starts,
    // as before a run after one that left an answer on its way.
    t.pace.fallBack();
    t.line.waitQuiet(milliseconds(t.timing.quietAfterUnsettled()),
                     t.line.now() + t.timing.quietLimit);
    return true;
}
