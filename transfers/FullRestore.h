#pragma once

#include "Outcome.h"
#include "TransferState.h"

// The Full branch of the "Restore" click: sections 1 to 9 until one fails, then the final
// status step (or the not-found text left standing).
Outcome CmdRestore_Full(Transfer& t);

// One section from n.KVX, ending with its closing wait.
void RestoreSection(Transfer& t, int n);

// The final status step shared by both restore modes: "Error - Incomplete restore" or
// "Successful restore" by t.state.TransferFailed.
Outcome finishRestore(Transfer& t);
