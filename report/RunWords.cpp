/*
 * Turns a RunEvent into the one line of text a run shows: the event's kind picks progress, failure
 * or end words, and then its step, cause or ending picks a fixed text or a builder from texts,
 * filled from the detail fields that case uses. An end that is a failure reuses the failure's own
 * words. Notes are never added here.
 */
#include "report/RunWords.h"

#include "report/Texts.h"

namespace texts {

namespace {

std::string str(std::string_view text) {
    return std::string(text);
}

// Section steps append the number, e.g. Receiving with which 3 gives "Receiving data 3"; Quiet
// breaks out to the empty string, which empties the status line.
std::string progressWords(const RunEvent& e) {
    switch (e.step) {
        case Step::Receiving:
            return withNumber(kReceivingData, e.which);
        case Step::Received:
            return withNumber(kReceivedData, e.which);
        case Step::Sending:
            return withNumber(kSendingData, e.which);
        case Step::Sent:
            return withNumber(kSentData, e.which);
        case Step::Recipe:
            // A recipe from a file shows its label as the file writes it; otherwise its number,
            // e.g. which 12 gives "Recipe 12".
            return e.labelled ? str(kRecipe) + e.label : withNumber(kRecipe, e.which);
        case Step::Parameter:
            // A parameter's progress shows only its recipe, so the line stays "Recipe n" while
            // that recipe's parameters are read; `of` and `parameter` add no words.
            return withNumber(kRecipe, e.which);
        case Step::Finished:
            return str(kFinished);
        case Step::ReadingMixLog:
            return str(kReadingMixLog);
        case Step::WaitingForQuiet:
            return str(kWaitingForQuiet);
        case Step::Quiet:
            break;
    }
    // Reached only by a value outside the listed steps.
    return {};
}

// A refusal of a file that is missing, or, when one is named, of what stands at its name.
std::string notFound(std::string_view refusal, const std::filesystem::path& file) {
    return file.empty() ? str(refusal) : notOrdinaryFile(refusal, file);
}

std::string failureWords(const RunEvent& e) {
    switch (e.cause) {
        case Cause::NoPortOpen:
            return str(kNoPortOpen);
        case Cause::FolderInUse:
            return folderInUse(e.file);
        case Cause::InvalidDirectory:
            return str(kInvalidDirectory);
        case Cause::FolderNotLockable:
            // A run that only reads leads with "Error"; any other run leads with the
            // invalid-directory refusal, and the lock file and reason follow.
            return folderNotLockable(e.reading ? kError : kInvalidDirectory, e.file, e.reason);
        case Cause::UnfinishedCommit:
            return unfinishedCommit(e.file, e.reason);
        case Cause::HistoryNotFolder:
            return historyNotFolder(e.file);
        case Cause::BackupTooLarge:
            return backupTooLarge(e.file);
        case Cause::BackupFilesNotFound:
            return notFound(kBackupFilesNotFound, e.file);
        case Cause::RecipeFileNotFound:
            return notFound(kRecipeFileNotFound, e.file);
        case Cause::UnsafeSectionFile:
            return unsafeSectionFile(e.file, e.reason);
        case Cause::NoResponse:
            return str(kNoResponse);
        case Cause::WrongMode:
            return str(kWrongMode);
        case Cause::NoSectionStart:
            return str(kNoSectionStart);
        case Cause::UnusualResponse:
            // E.g. which 4 and answer "X" give "Unusual response - Section 4: X", the answer's
            // bytes unchanged.
            return withNumber(kUnusualResponse, e.which) + ": " + e.answer;
        case Cause::InvalidRecipeNumber:
            return str(kInvalidRecipeNumber);
        case Cause::RecipeRange:
            return str(kRecipeRange);
        case Cause::RecipeReadFailed:
            // answerEnded and answer pick the tail: no bytes and no CR gives "no response from the
            // Korvane".
            return recipeReadFailed(e.which, e.parameter, e.answerEnded, e.answer);
        case Cause::RecipeFileWriteFailed:
            return str(kRecipeFileWriteFailed);
        case Cause::TooManyValues:
            return tooManyValues(e.label);
        case Cause::RecipeFileReadFailed:
            return str(kRecipeFileReadFailed);
        case Cause::CannotReadFile:
            return cannotReadFile(e.file);
        case Cause::InvalidFilename:
            return str(kInvalidFilename);
        case Cause::NoResponseFromKorvane:
            return str(kNoResponseFromKorvane);
        case Cause::MixLogFileFailed:
            return str(kMixLogFileFailed);
        case Cause::MixLogTooLarge:
            return str(kMixLogTooLarge);
        case Cause::LineNotQuiet:
            return lineNotQuiet(e.which);
    }
    return {};
}

// Compare endings read afterRestore to say whether a restore is verified.
std::string endWords(const RunEvent& e) {
    switch (e.ending) {
        case Ending::SuccessfulBackup:
            return str(kSuccessfulBackup);
        case Ending::IncompleteBackup:
            return str(kIncompleteBackup);
        case Ending::SuccessfulRestore:
            return str(kSuccessfulRestore);
        case Ending::IncompleteRestore:
            return str(kIncompleteRestore);
        case Ending::BackupComplete:
            return str(kBackupComplete);
        case Ending::MixLogCaptured:
            return str(kMixLogCaptured);
        case Ending::Stopped:
            return str(kStopped);
        case Ending::CompareIdentical:
            return compareIdentical(e.afterRestore);
        case Ending::CompareDiffer:
            return compareDiffer(e.which, e.what, e.afterRestore);
        case Ending::CompareIncomplete:
            return compareIncomplete(e.what, e.label, e.afterRestore);
        case Ending::Failure:
            // An event made by events::endWith keeps its cause and detail, so its final status
            // reads exactly as the failure did.
            return failureWords(e);
    }
    return {};
}

}  // namespace

std::string words(const RunEvent& event) {
    switch (event.kind) {
        case RunEvent::Kind::Progress:
            return progressWords(event);
        case RunEvent::Kind::Failure:
            return failureWords(event);
        case RunEvent::Kind::End:
            return endWords(event);
    }
    return {};
}

}  // namespace texts
