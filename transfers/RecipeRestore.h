#pragma once

#include "Outcome.h"
#include "Texts.h"
#include "TransferState.h"

#include <string>
#include <string_view>

// The Recipes branch of the "Restore" click: RecipeRestore, then the final status step
// unless the recipe file was not found (NotStarted) or the user stopped the run (Cancelled).
Outcome CmdRestore_Recipes(Transfer& t);

// Sends every value of Recipes.KVX with the write-parameter command, line by line, until a
// write is refused. NotStarted: the file is missing or cannot be opened (nothing sent).
// Otherwise Success or Failed as t.state.TransferFailed says; the status is left for the
// final status step.
Outcome RecipeRestore(Transfer& t);
