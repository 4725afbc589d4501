#pragma once

#include "report/CompareLines.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Every status text and question of the transfers, exactly as the user sees them.
namespace texts {

inline constexpr std::string_view kOverwriteQuestion =
    "Backup file already exists.\rPress OK to overwrite this file or Cancel to select another "
    "directory";

// Full backup
inline constexpr std::string_view kInvalidDirectory = "Invalid directory name - please check";
inline constexpr std::string_view kReceivingData = "Receiving data ";
inline constexpr std::string_view kReceivedData = "Received data ";
inline constexpr std::string_view kNoResponse = "Error - no response";
inline constexpr std::string_view kWrongMode = "Error - check Korvane is in correct mode";
inline constexpr std::string_view kSuccessfulBackup = "Successful backup";
// More than 10000 lines came without the line that starts a section's data.
inline constexpr std::string_view kNoSectionStart =
    "Error - the Korvane sent 10000 lines without starting the section";
inline constexpr std::string_view kIncompleteBackup = "Incomplete backup";

// Full restore
inline constexpr std::string_view kBackupFilesNotFound =
    "BackUp Files not found - please check directory";
inline constexpr std::string_view kSendingData = "Sending data ";
inline constexpr std::string_view kSentData = "Sent data ";
inline constexpr std::string_view kUnusualResponse = "Unusual response - Section ";
inline constexpr std::string_view kSuccessfulRestore = "Successful restore";
// A restore stopped in the middle of a section: the controller still waits for its end.
inline std::string sectionLeftIncomplete(int n) {
    return "section " + std::to_string(n) +
           " is incomplete in the Korvane - switch it off and on before the next transfer";
}
// A section file that no backup can have written and that would confuse the controller.
inline std::string unsafeSectionFile(const std::filesystem::path& file, const std::string& why) {
    return "Error - " + file.string() + " cannot be restored: " + why + " - nothing sent";
}
inline constexpr std::string_view kIncompleteRestore = "Error - Incomplete restore";

// Recipes
inline constexpr std::string_view kInvalidRecipeNumber = "Error: invalid recipe number";
inline constexpr std::string_view kRecipeRange =
    "Error: Maximum recipe number must be between 1 and 199";
inline constexpr std::string_view kRecipeBackupCancelled = "Recipe Backup Cancelled";
inline constexpr std::string_view kRecipe = "Recipe ";
inline constexpr std::string_view kBackupComplete = "Backup complete";
inline constexpr std::string_view kRecipeFileNotFound =
    "Backup File not found - please check directory";
inline constexpr std::string_view kFinished = "Finished";
// What the controller said to a recipe exchange that failed: its answer (`text`, a CR having
// ended it when `lineEnded`), shown escaped, or that nothing came.
inline std::string korvaneAnswer(bool lineEnded, std::string_view text) {
    if (text.empty() && !lineEnded)
        return "no response from the Korvane";
    std::string said = "the Korvane answered \"" + shownLine(text) + "\"";
    if (!lineEnded)
        said += " without a line end";
    return said;
}
// Behind "Error - recipe r parameter p - Backup cancelled": what the controller said.
inline std::string recipeReadFailed(int recipe, int parameter, bool lineEnded,
                                    std::string_view text) {
    return "Error - recipe " + std::to_string(recipe) + " parameter " + std::to_string(parameter) +
           " - Backup cancelled - " + korvaneAnswer(lineEnded, text);
}
// Behind "Error - Incomplete restore": the write the controller refused and what it said (the
// confirmation's first two characters, or nothing).
inline std::string recipeWriteRefused(std::string_view recipe, int parameter,
                                      std::string_view confirmation) {
    return "recipe " + std::string(recipe) + " parameter " + std::to_string(parameter) + ": " +
           korvaneAnswer(!confirmation.empty(), confirmation);
}

// The recipe file stopped taking lines after the run had begun (a line could not be written,
// or the file could not be opened again for appending). The file keeps the recipes written
// before the failure.
inline constexpr std::string_view kRecipeFileWriteFailed =
    "Error - cannot write recipe file - Backup cancelled";
// A line of the recipe file with more values than a recipe can hold: none of its values is
// sent, and the run ends there.
inline std::string tooManyValues(std::string_view recipe) {
    return "Error - recipe " + std::string(recipe) + " has more than 50 values";
}
// The recipe file opened but could not be read to its end.
inline constexpr std::string_view kRecipeFileReadFailed = "Error - cannot read recipe file";

// Mix log
inline constexpr std::string_view kInvalidFilename = "Invalid filename - download aborted";
inline constexpr std::string_view kNoResponseFromKorvane = "Error - no response from Korvane";
inline constexpr std::string_view kReadingMixLog = "Reading mix log...please wait...";
inline constexpr std::string_view kMixLogCaptured = "Mix log captured";
// The chosen mix log file cannot be opened for appending, or stopped taking lines.
inline constexpr std::string_view kMixLogFileFailed = "Error - cannot write mix log file";
// The log went on far past anything a controller holds (16 MB); what came is in the file.
inline constexpr std::string_view kMixLogTooLarge =
    "Error - mix log larger than 16 MB - download stopped";

// A transfer asked for with no port open: nothing is created and nothing is sent.
inline constexpr std::string_view kNoPortOpen =
    "No Com port open - choose a port in the Com Port menu";

// What a backup that did not finish left on disk, said after its final status.
inline std::string receivedKeptIn(const std::filesystem::path& kept) {
    return "the sections received are in " + kept.string();
}
inline constexpr std::string_view kNothingReceived = "nothing received was kept";
inline constexpr std::string_view kPreviousBackupUnchanged = "the previous backup is unchanged";
inline constexpr std::string_view kNoBackupWritten = "no backup set was written";
// The nine sections came but could not all be moved into place: sections 1 to `moved` are
// new, the others wait beside them under their temporary names, named in the folder's commit
// record, for the next run in the folder to move them.
inline std::string setPartlyReplaced(int moved) {
    return "sections 1 to " + std::to_string(moved) + " were replaced; sections " +
           std::to_string(moved + 1) +
           " to 9 were received and wait beside them - the next backup, restore or compare in "
           "this folder puts them in place";
}

// The commit was cut off while the previous set was moving into History: none of the new
// sections is in place yet.
inline std::string setPartlyKept(const std::filesystem::path& version) {
    return "the previous backup is partly moved to " + version.string() +
           "; the sections received wait beside it - the next backup, restore or compare in "
           "this folder completes both";
}
// The recipe file in place went into History, but the new one could not take its place.
inline std::string recipesWaiting(const std::string& error) {
    return (error.empty() ? std::string() : error + "; ") +
           "the previous Recipes.KVX is in History and the recipes received wait beside it - "
           "the next backup in this folder puts them in place";
}
// A backup that received exactly what the folder holds keeps the files it has.
inline std::string unchangedSince(const std::string& when) {
    return "unchanged since " + when;
}

// Why a file step failed, in the system's words: "could not write <file> - <error>".
inline constexpr std::string_view kCouldNotCreate = "could not create ";
inline constexpr std::string_view kCouldNotWrite = "could not write ";
inline std::string fileFailure(std::string_view what, const std::filesystem::path& file,
                               const std::string& error) {
    return std::string(what) + file.string() + (error.empty() ? "" : " - " + error);
}

inline std::string moveFailure(const std::filesystem::path& from, const std::string& to,
                               const std::string& error) {
    return "could not move " + from.string() + " to " + to + (error.empty() ? "" : " - " + error);
}

// Another run (a window, a scheduled job) has the backup folder: nothing is sent.
inline std::string folderInUse(const std::filesystem::path& folder) {
    return "Another backup or restore is using " + folder.string();
}
// A backup's files hold more than any controller has: nothing is read or sent.
inline constexpr std::size_t kMaxBackupBytes = std::size_t{16} << 20;
inline std::string backupTooLarge(const std::filesystem::path& where) {
    return "Error - " + where.string() +
           " holds more than 16 MB, more than any backup - "
           "nothing sent";
}
// What a backup received passed the bound a restore reads (all files of a set together): the
// run stops there, keeping only what came within it.
inline constexpr std::string_view kBackupPassedBound =
    "the Korvane sent more than 16 MB, more than any backup - the run stopped there";
// A link (or a pipe, a device, a folder) stands where a set's file should be: it is never
// followed, and is refused as a missing file is, named after the refusal's own words.
inline std::string notOrdinaryFile(std::string_view refusal, const std::filesystem::path& file) {
    return std::string(refusal) + " - " + file.string() + " is a link or not an ordinary file";
}
// The folder's History is a link or a file: nothing is kept there, so nothing is sent.
inline std::string historyNotFolder(const std::filesystem::path& history) {
    return "Error - " + history.string() +
           " is a link or not a folder - History must be a folder inside the backup folder - "
           "nothing sent";
}
// The folder's lock cannot be taken (no right to open ~korvane.lock, nor to make it): a run
// is never made without it. `lead` is the run's own refusal ("Error" for a reader).
inline constexpr std::string_view kError = "Error";
inline std::string folderNotLockable(std::string_view lead, const std::filesystem::path& lockFile,
                                     const std::string& why) {
    return std::string(lead) + " - " + lockFile.string() + " cannot be opened to lock the folder" +
           (why.empty() ? std::string() : " (" + why + ")") + " - nothing sent";
}
// A backup was cut off while its sections were being moved into place, and its record of the
// moves cannot be carried out.
inline std::string unfinishedCommit(const std::filesystem::path& folder, const std::string& why) {
    return "Error - the last backup into " + folder.string() +
           " was cut off while its sections were being moved into place and cannot be "
           "completed (" +
           why + ") - nothing sent";
}
inline std::string recipesKeptIn(int lastRecipe, const std::filesystem::path& kept) {
    const std::string which =
        lastRecipe == 1 ? "recipe 1 is" : "recipes 1 to " + std::to_string(lastRecipe) + " are";
    return which + " in " + kept.string();
}
inline constexpr std::string_view kRecipeFileUnchanged = "Recipes.KVX is unchanged";
inline constexpr std::string_view kNoRecipeFileWritten = "no recipe file was written";

// Asked before a restore overwrites the controller.
inline std::string restoreFullQuestion(const std::filesystem::path& folder) {
    return "Restore will overwrite the Korvane's memory with the backup in " + folder.string() +
           ". Press OK to restore or Cancel to keep the Korvane as it is.";
}
inline std::string restoreRecipesQuestion(const std::filesystem::path& file) {
    return "Restore will overwrite the Korvane's recipes with " + file.string() +
           ". Press OK to restore or Cancel to keep the Korvane as it is.";
}

// Comparing the controller with a backup, and verifying a restore. One result line per
// section or recipe, then the final status.
inline constexpr std::string_view kIdentical = "identical";
inline constexpr std::string_view kNoBackupFile = "no backup file";
inline constexpr std::string_view kMissingInFile = "missing in file";
inline constexpr std::string_view kExtraInFile = "extra in file";
inline std::string sectionResult(int n, std::string_view what) {
    return "Section " + std::to_string(n) + ": " + std::string(what);
}
inline std::string recipeResult(std::string_view recipe, std::string_view what) {
    return "Recipe " + std::string(recipe) + ": " + std::string(what);
}
inline std::string differsAtLine(std::size_t k) {
    return "differs at line " + std::to_string(k);
}
inline std::string differsAtParameter(std::size_t p) {
    return "differs at parameter " + std::to_string(p);
}
// Under a difference: what each side holds at that place, shown escaped and cut.
inline constexpr std::string_view kBackupSide = "  backup:     ";
inline constexpr std::string_view kControllerSide = "  controller: ";
inline constexpr std::string_view kNoLine = "(no line: the section ends before it)";
inline constexpr std::string_view kNoValue = "(no value: the recipe ends before it)";
// Behind a backup's last line that has no CR LF: a restore sends it so, and the controller
// then holds something else than this line.
inline constexpr std::string_view kNoLineEnd = " (no CR LF at the end of the file)";
inline constexpr std::string_view kTooManyValues = "(more values than a recipe holds)";
inline std::string readErrorAt(std::string_view error, int parameter) {
    return std::string(error) + " at parameter " + std::to_string(parameter);
}
// The final status. `what` is "section" or "recipe"; after a restore the run says whether
// the restore is verified.
inline std::string compareIdentical(bool afterRestore) {
    return afterRestore ? "Restore verified: controller and backup identical"
                        : "Controller and backup identical";
}
inline std::string compareDiffer(int count, std::string_view what, bool afterRestore) {
    const std::string differ =
        "differ in " + std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
    return afterRestore ? "Restore not verified: controller and backup " + differ
                        : "Controller and backup " + differ;
}
inline std::string compareIncomplete(std::string_view what, std::string_view which,
                                     bool afterRestore) {
    return std::string(afterRestore ? "Restore not verified" : "Compare incomplete") + " - " +
           std::string(what) + " " + std::string(which) + " could not be read";
}
inline std::string cannotReadFile(const std::filesystem::path& file) {
    return "Error - cannot read " + file.string();
}

// Before a run's first command, when the last run on the port may have left an answer on its
// way: the line must stay quiet for a while first.
inline constexpr std::string_view kWaitingForQuiet =
    "Waiting for the line to go quiet (the last transfer did not finish)";
// The line kept bringing bytes for as long as a run waits for it to go quiet. The next run
// waits only briefly (see LineQuiet.h), so trying again is the way on once the sender has
// been seen to.
inline std::string lineNotQuiet(int seconds) {
    return "Error - the line did not go quiet in " + std::to_string(seconds) +
           " s - the Korvane or another device keeps sending - check what is connected to "
           "the port, then try again";
}

// Shown when the user stopped a transfer (closing the window, Ctrl-C).
inline constexpr std::string_view kStopped = "Transfer stopped by user";

inline std::string withNumber(std::string_view text, int n) {
    return std::string(text) + std::to_string(n);
}

}  // namespace texts
