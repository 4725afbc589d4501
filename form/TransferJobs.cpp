/*
 * Builds the jobs the programs run by putting each protocol procedure in its button's slot. Only
 * the mix log needs a wrapper, which sets the log header's version label from the form's texts
 * before downloading.
 */
#include "form/TransferJobs.h"

#include "form/FormTexts.h"
#include "protocol/Compare.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/MixLog.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"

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
