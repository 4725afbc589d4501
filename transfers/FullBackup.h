#pragma once

#include "Outcome.h"
#include "TransferState.h"

// The Full branch of the "Back-Up" click: the overwrite question for 1.KVX, then sections
// 1 to 9 until one fails, then the final status ("Successful backup", "Incomplete backup",
// or the folder error left standing).
Outcome CmdBackUp_Full(Transfer& t);

// One section into n.KVX. Reports through t.state.TransferFailed and the status line.
void BackupSection(Transfer& t, int n);
