#pragma once

#include "Line.h"
#include "TransferState.h"

#include <string>
#include <string_view>

// How an exchange with the controller waits for its answer: the one place where the default
// and the fast pace differ. The procedures send their commands and judge the answers the same
// way at either pace; what they ask of these functions decides how long that takes.
//
// The default pace drops whatever follows an answer within the protocol's wait, since the
// next command empties the buffers only when that wait is over. The fast pace sends the next
// command sooner, so it takes an answer only once the line has stayed quiet after it for the
// reply silence (the time after which a read takes the controller to have finished), and only
// when nothing but line ends came meanwhile. An answer followed by more (a second answer, a
// late "?10", other bytes) is asked once more at the default pace and the rest of the run goes
// at that pace; so does a line that does not go quiet before the default wait's end.
//
// A fast exchange whose answer is missing or cut is asked once more at the default pace too.
// The repeat's answer is trusted only when no second answer follows it: a controller slower
// than the default pace allows (which fails at that pace) would otherwise have its late answer
// to the first command taken for the repeat's, and the repeat's own for the next command's.

// Where an answer's wait stands once its command has gone out.
struct AnswerWait {
    bool fast = false;
    Line::TimePoint defaultEnd{};  // when the default pace's wait ends (or ended)
};

// Empties both buffers and sends the command; returns the moment it was handed to the line.
// Until answerComplete() the line is unsettled: an answer is on its way.
Line::TimePoint sendFresh(Transfer& t, std::string_view command);

// The last command's answer is all in: the line is settled again.
void answerComplete(Transfer& t);

// Waits for the command just sent to leave the port. Then, at the default pace, waits `ms`
// as the protocol prescribes; at the fast pace only notes when that wait would end.
AnswerWait awaitAnswer(Transfer& t, int ms, bool fast);

// One reply line into RxLine and ReplyOk (returned too). At the default pace ReadReply; at
// the fast pace the line the moment its CR arrives, giving up no sooner than the default
// wait's end plus the reply silence.
bool readAnswerLine(Transfer& t, const AnswerWait& wait);

// Once a fast exchange has its whole answer: receives until the line has been quiet for the
// reply silence, though not past the default wait's end (from there on the default pace would
// send its next command too). True when the answer stands: nothing but line ends came after
// it. When more came (false) the answer is not taken at the fast pace; when more came, or the
// line was not quiet by the default wait's end, the rest of the run goes at the default pace.
// At the default pace, and past the default wait's end, true at once.
bool settleFastAnswer(Transfer& t, const AnswerWait& wait);

// Whether a fast exchange that came back without an answer it can take is to be asked again
// at the default pace (not after a stop, not at the default pace itself); counts the repeat.
bool repeatAtDefaultPace(Transfer& t, const AnswerWait& wait);

// After a repeat's answer has been read: drops what came with it (as the default pace does
// before its next command), then true when nothing but line ends comes in for as long as the
// first command and the repeat lay apart, plus the reply silence.
bool noSecondAnswer(Transfer& t, Line::TimePoint firstAsked, Line::TimePoint repeatAsked);

// A whole exchange answered by one line (a recipe parameter, the mix log probe): both
// buffers emptied, the command, the wait, the line into RxLine and ReplyOk. At the fast pace
// an answer that is missing or cut (no CR), or followed by more than line ends, is asked once
// more at the default pace.
void askForLine(Transfer& t, std::string_view command, int ms);

// A whole exchange confirmed by the first two characters of its answer, whatever follows
// them on its line (a parameter write): true when they are `taken`. At the fast pace the
// characters are taken once a whole line has come, or when the default wait ends; when they
// are not `taken` and no whole line came, or the line is followed by more than line ends, the
// exchange is asked once more at the default pace.
bool askForConfirmation(Transfer& t, std::string_view command, int ms, std::string_view taken);
