#pragma once

#include "protocol/Line.h"
#include "protocol/Transfer.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// How an exchange with the controller waits for its answer: the one place where the default
// and the fast pace differ. The procedures send their commands and judge the answers the same
// way at either pace; what they ask of these functions decides how long that takes.
//
// The default pace makes the protocol's waits: it empties the buffers before each command and
// takes the answer only once the command's wait is over, so whatever a controller sends after
// an answer within that wait is dropped.
//
// The fast pace takes each answer the moment it is complete and sends the next command at
// once. It cannot drop what follows an answer, so it proves afterwards that nothing did, and
// makes the whole pass again at the default pace when it cannot:
//   - A stray that comes as a line (a line end, a junk line, a second answer, a late "?10")
//     while the pass runs is taken for an answer and pushes every later answer one command
//     back, so the pass ends with an answer still coming: the checkpoint at the end of the
//     pass, a quiet of Timing::fastGuard, sees it.
//   - A controller deaf for a while after its answers misses the command sent right after
//     one; what it sends next (its stray) then begins later than an answer to that command
//     can: every fast answer must begin within Timing::fastAnswerStart of its command's
//     drain. A stray so quick that it would pass that test comes within the guard, and the
//     line stays quiet for the guard after the pass's first answer. A deaf controller with
//     nothing more to send leaves its command unanswered: a failure.
//   - Before each command the buffers are emptied as at the default pace, but what had come is
//     looked at first: anything but LF bytes there distrusts the pass. Emptying them unseen
//     could cut a stray in two (a late "?10" losing its "?") and leave its end to pass for the
//     next answer; nothing on its way is dropped, so the part that comes later is read.
//   - Any failure of the fast pass (no answer, a cut one, a refusal, "?10") is not judged at
//     the fast pace: the default pace decides.
// A pass to be made again waits first for the line to go quiet for as long as a run does after
// one that left an answer on its way, so the default pass starts on a line as quiet as a new
// run's. Making a pass again is safe: reads ask again, and recipe writes write the same values
// again (including those a deaf controller may have missed).
//
// What the fast pace cannot see: bytes without a line end (other than LF, which reads drop)
// that come later than the guard after every answer join a later answer's text, as they do at
// the default pace when they fall into its read. Between sections they are title lines, which
// no reader keeps; in recipe values they would be taken.

// One reply line of the controller, without its CR, and whether a CR ended it (a line cut
// off by silence or a stop is `text` without `ended`).
struct Reply {
    bool ended = false;
    std::string text;
};

// Where an answer's wait stands once its command has gone out.
struct AnswerWait {
    bool fast = false;
    Line::TimePoint drained{};     // when the command had left the port
    Line::TimePoint defaultEnd{};  // when the default pace's wait ends (or ended)
};

// Empties both buffers and sends the command; returns the moment it was handed to the line.
// Until answerComplete() the line is unsettled: an answer is on its way.
Line::TimePoint sendFresh(Transfer& t, std::string_view command);

// The last command's answer is all in: the line is settled again.
void answerComplete(Transfer& t);

// Waits for the command just sent to leave the port. Then, at the default pace, waits `pause`
// as the protocol prescribes; at the fast pace only notes when that wait would end.
AnswerWait awaitAnswer(Transfer& t, std::chrono::milliseconds pause);

// One reply line. At the default pace ReadReply; at the fast pace the line the moment its CR
// arrives, giving up no sooner than the default wait's end plus the reply silence.
Reply readAnswerLine(Transfer& t, const AnswerWait& wait);

// At the fast pace, once the first line of an answer has been read (`lineBytes` long, a CR
// ending it): the pass is distrusted unless the answer began within Timing::fastAnswerStart
// of the drain. Nothing at the default pace.
void judgeAnswerStart(Transfer& t, const AnswerWait& wait, std::size_t lineBytes);

// At the fast pace, once an answer is whole: after the pass's first, the line must stay quiet
// for Timing::fastGuard, or the pass is distrusted. Nothing at the default pace.
void fastAnswerTaken(Transfer& t);

// A whole exchange answered by one line (a recipe parameter, the mix log probe): both
// buffers emptied, the command, the wait, the line returned.
Reply askForLine(Transfer& t, std::string_view command, std::chrono::milliseconds pause);

// A whole exchange confirmed by the first two characters of its answer, whatever follows
// them on its line (a parameter write): true when they are `taken`. At the fast pace the
// characters are taken once a whole line has come; without one by the default wait's end the
// pass is distrusted. `answer` (if given) receives the characters taken.
bool askForConfirmation(Transfer& t, std::string_view command, std::chrono::milliseconds pause,
                        std::string_view taken, std::string* answer = nullptr);

// The checkpoint at the end of a pass (a run's exchanges, or one item of a comparison), with
// `succeeded` saying whether the pass came to its end without a failure. At the fast pace the
// pass's answers stand when it succeeded, nothing distrusted them, and the line then stays
// quiet for Timing::fastGuard. When they do not stand, the line is let go quiet (see above),
// the rest of the run goes at the default pace, and the result is true: the caller makes the
// pass again. False at the default pace, after a stop, and when the answers stand.
bool passToRedo(Transfer& t, bool succeeded);
