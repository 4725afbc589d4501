#pragma once

#include "Outcome.h"
#include "TransferState.h"

// The Full branch of the "Back-Up" click: the overwrite question for 1.KVX, then sections
// 1 to 9 until one fails, then the final status ("Successful backup", "Incomplete backup",
// or the folder error left standing).
//
// Outcome: Success; Declined (1.KVX exists and the question was answered Cancel: nothing
// sent, status untouched); NotStarted (1.KVX cannot be created: nothing sent); Failed (any
// later failure, the folder error of a later section included); Cancelled.
Outcome CmdBackUp_Full(Transfer& t);

// How one section ended, for the branch that decides the final status.
enum class BackupSectionEnd {
    Received,     // "]" arrived; the file holds the section
    Failed,       // no response, wrong mode, or the file could not be written
    FileProblem,  // the file could not be created; nothing was sent
    Stopped,      // the user stopped the transfer
};

// One section into n.KVX. Also reports through t.state.TransferFailed and the status line.
BackupSectionEnd BackupSection(Transfer& t, int n);
