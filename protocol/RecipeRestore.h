#pragma once

#include "pc/FolderLock.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"
#include "report/RunEvent.h"
#include "report/Texts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Recipes branch of the "Restore" click: RecipeRestore once a port is open (NotStarted
// without one).
Outcome restoreRecipes(Transfer& t);

// Sends every value of Recipes.KVX with the write-parameter command, line by line, until a
// write is refused. The run takes the backup folder for itself; the file is read once, whole,
// and gone through before the question whether to overwrite the controller is asked, and the
// values sent are those of the bytes checked, whatever happens to the file meanwhile.
// NotStarted: the folder is in use by another run, or the file is missing, cannot be read, is
// larger than texts::kMaxBackupBytes or holds a line of more than 50 values (nothing sent).
// Declined: the question was answered Cancel. Cancelled: the user stopped it. Failed without
// anything sent: the line would not go quiet after the question (see LineQuiet.h). Otherwise
// the final status step (finishRestore) says Success once every value was taken.
Outcome RecipeRestore(Transfer& t);

// The same for a caller that has taken the folder already (`lock`): `bytes` receives the file
// as it was read and sent.
Outcome recipeRestoreInHeldFolder(Transfer& t, const FolderLock& lock,
                                  const std::filesystem::path& folder, std::string& bytes);

// One line of Recipes.KVX as a restore reads it (blanks dropped, TAB between fields).
struct RecipeFileLine {
    std::string recipe;               // field 0, the recipe number as written
    std::vector<std::string> values;  // fields 1 to 50
    int valueCount = 0;               // TABs in the line; more than 50 is more than a recipe holds
};
struct RecipeFileContent {
    std::optional<RunEvent> error;  // the failure that refuses the file; none when it was read
    std::vector<RecipeFileLine> lines;
};
// Recipes.KVX read through by the same rules as RecipeRestore reads it, line for line as it
// would send them: for whoever needs to know what a restore of the file puts into the
// controller. Refused as a restore refuses it when missing, unreadable or too large.
RecipeFileContent readRecipeFile(const std::filesystem::path& path);
// The same from the file's bytes.
RecipeFileContent recipeFileContent(std::string_view bytes);
