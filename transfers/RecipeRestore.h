#pragma once

#include "Outcome.h"
#include "TransferState.h"

// The Recipes branch of the "Restore" click: RecipeRestore, then the final status step
// unless the recipe file was not found.
Outcome CmdRestore_Recipes(Transfer& t);
