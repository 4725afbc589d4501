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
    jobs.fullBackup = CmdBackUp_Full;
    jobs.fullRestore = CmdRestore_Full;
    jobs.recipeBackup = CmdOK_RecipeBackup;
    jobs.recipeRestore = CmdRestore_Recipes;
    jobs.mixLog = [](Transfer& t, const std::filesystem::path& file) {
        MixLogHeader header;
        header.versionLabel = formtexts::kVersionLabel;
        return CmdMixLog_Download(t, file, header);
    };
    jobs.compareFull = CmdCompare_Full;
    jobs.compareRecipes = CmdCompare_Recipes;
    return jobs;
}
