#include "TransferJobs.h"

#include "Compare.h"
#include "FormTexts.h"
#include "FullBackup.h"
#include "FullRestore.h"
#include "MixLog.h"
#include "RecipeBackup.h"
#include "RecipeRestore.h"

TransferJobs realTransferJobs() {
    TransferJobs jobs;
    jobs.fullBackup = backupFullSet;
    jobs.fullRestore = restoreFullSet;
    jobs.recipeBackup = backupRecipes;
    jobs.recipeRestore = restoreRecipes;
    jobs.mixLog = [](Transfer& t, const std::filesystem::path& file) {
        MixLogHeader header;
        header.versionLabel = formtexts::kVersionLabel;
        return downloadMixLog(t, file, header);
    };
    jobs.compareFull = compareFullSet;
    jobs.compareRecipes = compareRecipeFile;
    return jobs;
}
