#pragma once

#include "protocol/Transfer.h"
#include "report/Outcome.h"

#include <optional>

// The line goes quiet before a run's first command, so that nothing a controller still sends
// for an earlier command (of a run that was stopped, killed, or gave up waiting, in this
// program or another) is taken for an answer of this run. Takes and drops every byte until
// none has come for the reply silence; after a run that left its line unsettled, for longer
// than any answer may take to begin (a status says why the run waits). A line that keeps
// talking for Timing::quietLimit ends the run with a status that says so and what to do.
//
// A wait that has run its full course, quiet or not, settles the line for the next run: any
// answer still due then has long come, so the next run waits only the reply silence (a line
// that brings a stray line end now and then, a chatty converter say, no longer keeps every
// later run from starting). A stop or a lost port cuts the wait short and settles nothing.
//
// Called after every question of the run (nothing is sent before the answer anyway, and the
// user is not kept waiting for the question), before its first command.
//
// Nothing when the run may go on. Otherwise the outcome it ends with, the view told why: Cancelled
// after a stop, Failed after a lost port or a line that would not go quiet (nothing sent).
std::optional<Outcome> waitForQuietLine(Transfer& t);
