#pragma once

#include "Outcome.h"
#include "Texts.h"
#include "TransferState.h"

#include <string>
#include <string_view>

// The Recipes branch of the "Restore" click: RecipeRestore, then the final status step
// unless nothing was sent (no port open, the file refused: NotStarted; the question answered
// Cancel: Declined) or the user stopped the run (Cancelled).
Outcome CmdRestore_Recipes(Transfer& t);

// Sends every value of Recipes.KVX with the write-parameter command, line by line, until a
// write is refused. The whole file is read through first and the question whether to
// overwrite the controller asked. NotStarted: the file is missing, cannot be read, or holds a
// line of more than 50 values (nothing sent). Declined: the question was answered Cancel.
// Otherwise Success or Failed as t.state.TransferFailed says; the status is left for the
// final status step.
Outcome RecipeRestore(Transfer& t);
