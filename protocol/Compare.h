#pragma once

#include "protocol/Transfer.h"
#include "report/Outcome.h"

// Comparing the controller with a backup, and verifying a restore. The controller is read with
// the very exchanges of a backup, into memory: no file is written. Every section or recipe
// gets one result line through View::showResult ("Section 3: identical", "Section 6: differs
// at line 4" followed by the backup's and the controller's line, "Section 4: no backup file",
// or the error that ended its read); the final status sums them up.
//
// A read that fails ends the comparison there: the controller's answers can no longer be
// trusted, and the final status says the comparison is incomplete, never that the two are
// identical.
//
// Outcome: Success (identical); Failed (a difference, a read that failed, or a line that
// would not go quiet before the first command); NotStarted (no
// port open, no backup in the folder, or a backup file that cannot be read: nothing sent);
// Cancelled.

// Sections 1 to 9 against 1.KVX to 9.KVX in the backup folder, line by line (the file's
// CR LF lines against the lines that came). A missing file is a difference, and its section
// is not read.
Outcome compareFullSet(Transfer& t);

// Recipes 1 to maxRecipe against Recipes.KVX, value by value, compared as a restore would
// send them (blanks dropped). A recipe 1 to maxRecipe that the file lacks is "missing in
// file", a line of the file for any other recipe "extra in file"; both are differences.
Outcome compareRecipeFile(Transfer& t, int maxRecipe);

// A Full restore, then, when it succeeded, the comparison of the whole set, whose final status
// says whether the restore is verified.
Outcome restoreFullSetVerified(Transfer& t);

// A recipe restore, then, when it succeeded, the comparison of every recipe in Recipes.KVX.
Outcome restoreRecipesVerified(Transfer& t);
