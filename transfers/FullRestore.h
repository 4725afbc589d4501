#pragma once

#include "Outcome.h"
#include "TransferState.h"

#include <filesystem>

// The Full branch of the "Restore" click: all nine files checked, the question whether to
// overwrite the controller, then sections 1 to 9 until one fails, then the final status step
// (or the not-found text left standing).
//
// Outcome: Success; NotStarted (no port open, or a section file missing or unreadable:
// nothing sent); Declined (the question was answered Cancel: nothing sent, status untouched);
// Failed (a refused or unanswered section, a file that could not be read, or a file that
// went away during the run); Cancelled.
Outcome CmdRestore_Full(Transfer& t);

// How one section ended, for the branch that decides the final status.
enum class RestoreSectionEnd {
    Sent,      // acknowledged with "!"
    Failed,    // no answer, another answer, or the file could not be read
    NotFound,  // no readable file; nothing was sent
    Stopped,   // the user stopped the transfer
};

// One section from n.KVX, ending with its closing wait (not after a stop). Also reports
// through t.state.TransferFailed and the status line.
RestoreSectionEnd RestoreSection(Transfer& t, int n);

// The final status step shared by both restore modes: "Error - Incomplete restore" or
// "Successful restore" by t.state.TransferFailed.
Outcome finishRestore(Transfer& t);
