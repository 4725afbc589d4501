/*
 * Backs up recipes 1 to MaxRecipe from the controller into the recipe file, one line per recipe:
 * readRecipe asks each parameter in turn through askParameter, recipeLine joins the recipe number
 * and its values with TABs, and BackupFile writes the line. checkRecipeNumber validates the user's
 * recipe number, and CmdOK_RecipeBackup asks before overwriting an existing file. A refused or
 * silent parameter ends the run with a status naming recipe and parameter; a stop goes through
 * stopRun.
 */
#include "RecipeBackup.h"

#include "Commands.h"
#include "FileNames.h"
#include "LineFile.h"
#include "NumberText.h"
#include "ProgressDots.h"
#include "StopRun.h"
#include "Texts.h"

#include <string>
#include <vector>

namespace {

constexpr int kFirstRecipe = 1;
constexpr int kMinRecipe = 1;
constexpr int kMaxRecipe = 199;
// The controller holds at most 50 parameters per recipe; a 51st is never asked.
constexpr int kMaxParameters = 50;

enum class RecipeRead { Complete, Refused, Stopped };

// One read-parameter exchange; the answer is left in RxLine and ReplyOk.
void askParameter(Transfer& t, int recipe, int parameter) {
    // Clearing first drops bytes left from an earlier exchange, so the reply read below belongs to
    // this command.
    t.line.ClearBuffers();
    t.line.sendCommand(commands::readParameter(recipe, parameter));
    t.line.WaitDrained();
    // The fixed delay after the drain gives the controller time to answer before the reply line is
    // read.
    t.line.Delay(t.timing.parameterReply);
    t.state.ReplyOk = t.line.ReadReply(t.state.RxLine);
}

std::string failureText(int recipe, int parameter) {
    return "Error - recipe " + std::to_string(recipe) + " parameter " + std::to_string(parameter) +
           " - Backup cancelled";
}

// Parameters 1 to 50 of one recipe, until "?12". "?10" or silence fails the recipe; the test
// for them comes first, so a garbled end-of-recipe never passes for a value.
RecipeRead readRecipe(Transfer& t, ProgressDots& dots, int recipe,
                      std::vector<std::string>& values) {
    values.clear();
    // A recipe holding all 50 values ends without a "?12", since parameter 51 is never asked.
    for (int p = 1; p <= kMaxParameters; ++p) {
        if (t.line.cancelled())
            return RecipeRead::Stopped;
        askParameter(t, recipe, p);
        if (t.line.cancelled())
            return RecipeRead::Stopped;
        if (t.state.RxLine == commands::kNotReady || !t.state.ReplyOk) {
            dots.stop();
            t.view.setStatus(failureText(recipe, p));
            return RecipeRead::Refused;
        }
        if (t.state.RxLine == commands::kEndOfRecipe)
            break;
        values.push_back(t.state.RxLine);
    }
    return RecipeRead::Complete;
}

// For example, recipe 3 with values 10 and 20 gives "3\t10\t20"; a recipe with no values gives
// just "3".
std::string recipeLine(int recipe, const std::vector<std::string>& values) {
    std::string line = std::to_string(recipe);
    for (const std::string& value : values) {
        line += '\t';
        line += value;
    }
    return line;
}

}  // namespace

std::string_view RecipeNumberCheck::message() const {
    switch (result) {
        case Result::Invalid:
            return texts::kInvalidRecipeNumber;
        case Result::OutOfRange:
            return texts::kRecipeRange;
        case Result::Ok:
            break;
    }
    return {};
}

RecipeNumberCheck checkRecipeNumber(std::string_view text) {
    const std::optional<int> number = readShortNumber(text);
    // Text that readShortNumber cannot read is Invalid with number 0; only a read number is
    // range-checked, e.g. 200 gives OutOfRange carrying 200.
    if (!number)
        return {RecipeNumberCheck::Result::Invalid, 0};
    if (*number < kMinRecipe || *number > kMaxRecipe) {
        return {RecipeNumberCheck::Result::OutOfRange, *number};
    }
    return {RecipeNumberCheck::Result::Ok, *number};
}

Outcome CmdOK_RecipeBackup(Transfer& t, int maxRecipe) {
    t.state.MaxRecipe = maxRecipe;
    const auto path = recipeFilePath(t.view.backupFolder());
    // The question is asked only when an ordinary file already stands at the path; Cancel returns
    // Declined before anything is created or sent.
    if (isOrdinaryFile(path) && !t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion))) {
        return Outcome::Declined;
    }
    return RecipeBackup(t);
}

Outcome RecipeBackup(Transfer& t) {
    // A fresh run.
    t.state.TransferFile = recipeFilePath(t.view.backupFolder());
    t.state.TransferFailed = false;
    t.view.setStatus({});

    // The file, emptied; nothing goes to the controller unless it opens.
    BackupFile file;
    if (!file.create(t.state.TransferFile)) {
        t.view.setStatus(std::string(texts::kInvalidDirectory));
        t.state.TransferFailed = true;
        return Outcome::NotStarted;
    }

    // Recipe by recipe, one line each, until one fails.
    ProgressDots dots(t.view);
    std::vector<std::string> values;
    values.reserve(kMaxParameters);
    // The TransferFailed test ends the loop after a failed file write, once that recipe's line has
    // been tried.
    for (int r = kFirstRecipe; r <= t.state.MaxRecipe && !t.state.TransferFailed; ++r) {
        t.view.setStatus(texts::withNumber(texts::kRecipe, r));
        dots.start();
        const RecipeRead read = readRecipe(t, dots, r, values);
        if (read == RecipeRead::Stopped)
            return stopRun(t, file, dots);
        if (read == RecipeRead::Refused) {
            t.state.TransferFailed = true;
            break;
        }
        if (!file.writeLine(recipeLine(r, values))) {
            dots.stop();
            t.view.setStatus(std::string(texts::kRecipeFileWriteFailed));
            t.state.TransferFailed = true;
        }
    }

    // Close and report.
    const bool closed = file.close();
    dots.stop();
    // A close failure sets its own status only when nothing failed earlier, so the first failure's
    // status is the one left standing.
    if (!closed && !t.state.TransferFailed) {
        t.view.setStatus(std::string(texts::kRecipeFileWriteFailed));
        t.state.TransferFailed = true;
    }
    if (t.state.TransferFailed)
        return Outcome::Failed;
    t.view.setStatus(std::string(texts::kBackupComplete));
    return Outcome::Success;
}
