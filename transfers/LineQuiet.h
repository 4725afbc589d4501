#pragma once

#include "TransferState.h"

// The line goes quiet before a run's first command, so that nothing a controller still sends
// for an earlier command (of a run that was stopped, killed, or gave up waiting, in this
// program or another) is taken for an answer of this run. Takes and drops every byte until
// none has come for the reply silence; after a run that left its line unsettled, for longer
// than any answer may take to begin (a status says why the run waits). A line that keeps
// talking for Timing::quietLimit ends the run with a status that says so.
//
// True when the run may go on. False after a stop, a lost port or a line that would not go
// quiet: TransferFailed is set and the status says why.
bool letLineGoQuiet(Transfer& t);
