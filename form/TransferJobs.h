#pragma once

#include "Outcome.h"
#include "TransferState.h"

#include <filesystem>
#include <functional>

// The transfers the window's buttons start, each run on the link thread. The programs use
// the real procedures (realTransferJobs); tests put in jobs of their own.
struct TransferJobs {
    std::function<Outcome(Transfer&)> fullBackup;
    std::function<Outcome(Transfer&)> fullRestore;
    std::function<Outcome(Transfer&, int maxRecipe)> recipeBackup;
    std::function<Outcome(Transfer&)> recipeRestore;
    // `file` is the save-as dialog's answer, empty after a cancel.
    std::function<Outcome(Transfer&, const std::filesystem::path& file)> mixLog;
    // "Compare with backup…": the Full set, or recipes 1 to maxRecipe.
    std::function<Outcome(Transfer&)> compareFull;
    std::function<Outcome(Transfer&, int maxRecipe)> compareRecipes;
};

TransferJobs realTransferJobs();
