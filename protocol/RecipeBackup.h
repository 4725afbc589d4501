#pragma once

#include "protocol/Exchange.h"
#include "protocol/ProgressDots.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"
#include "report/Texts.h"

#include <string>
#include <string_view>
#include <vector>

// The number typed into the recipe-number panel.
struct RecipeNumberCheck {
    enum class Result { Ok, Invalid, OutOfRange } result;
    int value = 0;
    std::string_view message() const;  // the message box text; empty for Ok
};
RecipeNumberCheck checkRecipeNumber(std::string_view text);

// What the recipe-number panel's OK starts once the number is taken: the overwrite question
// for Recipes.KVX, then RecipeBackup for recipes 1 to maxRecipe.
Outcome backupRecipes(Transfer& t, int maxRecipe);

// Reads recipes 1 to maxRecipe into Recipes.KVX.
// NotStarted: the file could not be created (nothing sent). Failed: the controller refused or
// fell silent, or the file stopped taking lines; the file holds the recipes completed before.
Outcome RecipeBackup(Transfer& t, int maxRecipe);

// How reading one recipe ended.
enum class RecipeRead { Complete, Refused, Stopped };

// The read-parameter exchanges of one recipe, as every reader of recipes runs them: parameters
// 1 to 50 into `values` (emptied first), until "?12". "?10" or silence refuses the recipe at
// the parameter after the values read (the dots are stopped then); the answer that refused it
// goes to `refusal` (if given). With `of`, the highest recipe of the run, each parameter after
// the first is reported as it is asked.
RecipeRead readRecipe(Transfer& t, ProgressDots& dots, int recipe, std::vector<std::string>& values,
                      Reply* refusal = nullptr, int of = 0);
