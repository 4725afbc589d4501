#pragma once

#include "Outcome.h"
#include "TransferState.h"

#include <string>
#include <string_view>

namespace texts {
// A line of the recipe file with more values than a recipe can hold: none of its values is
// sent, and the run ends there.
inline std::string tooManyValues(std::string_view recipe) {
    return "Error - recipe " + std::string(recipe) + " has more than 50 values";
}
// The recipe file could not be read to its end.
inline constexpr std::string_view kRecipeFileReadFailed = "Error - cannot read recipe file";
}  // namespace texts

// The Recipes branch of the "Restore" click: RecipeRestore, then the final status step
// unless the recipe file was not found (NotStarted) or the user stopped the run (Cancelled).
Outcome CmdRestore_Recipes(Transfer& t);

// Sends every value of Recipes.KVX with the write-parameter command, line by line, until a
// write is refused. NotStarted: the file is missing or cannot be opened (nothing sent).
// Otherwise Success or Failed as t.state.TransferFailed says; the status is left for the
// final status step.
Outcome RecipeRestore(Transfer& t);
