#pragma once

#include "protocol/Transfer.h"
#include "report/Outcome.h"

#include <filesystem>
#include <functional>

// One run on the link thread, as a button starts it.
using TransferJob = std::function<Outcome(Transfer&)>;

// The transfers the window's buttons start, each run on the link thread. The programs use
// the real procedures (realTransferJobs); tests put in jobs of their own.
struct TransferJobs {
    TransferJob fullBackup;
    TransferJob fullRestore;
    std::function<Outcome(Transfer&, int maxRecipe)> recipeBackup;
    TransferJob recipeRestore;
    // `file` is the save-as dialog's answer, empty after a cancel.
    std::function<Outcome(Transfer&, const std::filesystem::path& file)> mixLog;
    // "Compare with backup…": the Full set, or recipes 1 to maxRecipe.
    TransferJob compareFull;
    std::function<Outcome(Transfer&, int maxRecipe)> compareRecipes;
};

TransferJobs realTransferJobs();
