#pragma once

#include "report/Outcome.h"

#include <chrono>
#include <filesystem>
#include <string>

// What a run reports to its view, as values: how far it has come, what failed and why, and
// how it ended with what it left on disk. No text is made here: each edge turns an event into
// its own words (texts::words() holds the words both edges share), and its colour or exit
// status comes from the event's kind, never from the words.

// A step of a run going on.
enum class Step {
    Receiving,        // a section asked for: `which` of `of`, `left` the controller's pause
    Received,         // a section has come whole
    Sending,          // a section being sent
    Sent,             // a section the controller took
    Recipe,           // a recipe read, sent or compared: `which` (or `label`, from a file)
    Parameter,        // a recipe's parameter read: `which` of `of`, at `parameter`
    Finished,         // a restore's recipe file read to its end: its last line goes out
    ReadingMixLog,    // the mix log on its way
    WaitingForQuiet,  // the last run did not finish: the line must go quiet first
    Quiet,            // nothing to say any more: the status line is emptied
};

// Why a run, or a step of it, failed: a closed set. The detail fields an event fills are
// named beside each.
enum class Cause {
    NoPortOpen,
    FolderInUse,            // file: the folder
    InvalidDirectory,       // the folder cannot take the files
    FolderNotLockable,      // file: the lock file, reason; `reading`: a run that only reads
    UnfinishedCommit,       // file: the folder, reason
    HistoryNotFolder,       // file: History
    BackupTooLarge,         // file: the folder or file
    BackupFilesNotFound,    // file: a link or other non-file standing at a section's name
    RecipeFileNotFound,     // file: a link or other non-file standing at Recipes.KVX
    UnsafeSectionFile,      // file, reason
    NoResponse,             // the controller was silent
    WrongMode,              // the controller answered "?10"
    NoSectionStart,         // lines without end, none starting the section
    UnusualResponse,        // which: the section, answer
    InvalidRecipeNumber,    // the typed highest recipe is no number
    RecipeRange,            // ... or out of range
    RecipeReadFailed,       // which: recipe, parameter, answer, answerEnded
    RecipeFileWriteFailed,  // the recipe file stopped taking lines
    TooManyValues,          // label: the recipe
    RecipeFileReadFailed,   // the recipe file cannot be read to its end
    CannotReadFile,         // file
    InvalidFilename,        // the mix log file cannot be made
    NoResponseFromKorvane,  // the mix log never started
    MixLogFileFailed,
    MixLogTooLarge,
    LineNotQuiet,  // which: the seconds waited
};

// How a run ended, as its final status says it.
enum class Ending {
    SuccessfulBackup,
    IncompleteBackup,
    SuccessfulRestore,
    IncompleteRestore,
    BackupComplete,  // the recipes
    MixLogCaptured,
    Stopped,            // by the user
    CompareIdentical,   // afterRestore
    CompareDiffer,      // which: how many differ, what: "section" or "recipe", afterRestore
    CompareIncomplete,  // what, label: which one could not be read, afterRestore
    Failure,            // the failure itself is the final status (cause and its detail)
};

// What a backup that did not finish left of the one before it.
enum class Previous {
    Unknown,      // not a backup's end, or the end does not say
    Unchanged,    // the previous set (or recipe file) is as it was
    NoneWritten,  // there was none, and none was written
};

struct RunEvent {
    enum class Kind { Progress, Failure, End };
    Kind kind = Kind::Progress;

    Step step = Step::Quiet;
    Cause cause = Cause::NoResponse;
    Ending ending = Ending::Failure;
    Outcome outcome = Outcome::Failed;  // End: how the run ended for its caller

    int which = 0;                      // the section, the recipe, a count, seconds: see the enums
    int of = 0;                         // Progress: of how many; 0 when not known
    int parameter = 0;                  // RecipeReadFailed
    std::chrono::milliseconds left{0};  // Progress: the known wait before the step goes on
    std::string label;                  // a recipe as a file names it; which one was unread
    std::string what;                   // "section" or "recipe"
    std::filesystem::path file;         // the file or folder the cause is about
    std::string reason;                 // the system's words, or why a file cannot be sent
    std::string answer;                 // the controller's answer, bytes as they came
    bool answerEnded = false;           // the answer came with its CR
    bool reading = false;               // FolderNotLockable: a run that only reads
    bool afterRestore = false;          // the comparison verifies a restore
    bool labelled = false;              // Progress of a recipe: named by `label`, not `which`
    bool comparing = false;             // Progress of a section read to be compared
    std::string note;  // End: what the run left on disk, in the transfers' words; or empty
    std::filesystem::path where;  // End of a backup or restore that went well: its folder
    // End of a backup that did not finish: where what came was kept aside (an "Incomplete
    // backup" folder, a "Recipes incomplete" file); empty when nothing was kept.
    std::filesystem::path kept;
    bool unchanged = false;  // End of a backup: what came is what the folder held, left as it was
    // End of a backup that replaced a set: the version folder under History it went to.
    std::filesystem::path previousKept;
    // End of a backup that did not finish: what it left of the previous one, and whether that
    // is the recipe file (else the section set).
    Previous previous = Previous::Unknown;
    bool recipeFile = false;

    bool endedWell() const {
        return kind == Kind::End &&
               (ending == Ending::SuccessfulBackup || ending == Ending::SuccessfulRestore ||
                ending == Ending::BackupComplete || ending == Ending::MixLogCaptured ||
                ending == Ending::CompareIdentical);
    }
};

namespace events {

inline RunEvent progress(Step step, int which = 0, int of = 0,
                         std::chrono::milliseconds left = std::chrono::milliseconds(0)) {
    RunEvent e;
    e.kind = RunEvent::Kind::Progress;
    e.step = step;
    e.which = which;
    e.of = of;
    e.left = left;
    return e;
}

// A recipe named as a file names it (a restore sends what the file holds).
inline RunEvent recipeProgress(std::string label, int of = 0) {
    RunEvent e = progress(Step::Recipe, 0, of);
    e.label = std::move(label);
    e.labelled = true;
    return e;
}

inline RunEvent failure(Cause cause, std::filesystem::path file = {}, std::string reason = {}) {
    RunEvent e;
    e.kind = RunEvent::Kind::Failure;
    e.cause = cause;
    e.file = std::move(file);
    e.reason = std::move(reason);
    return e;
}

inline RunEvent end(Ending ending, Outcome outcome, std::string note = {}) {
    RunEvent e;
    e.kind = RunEvent::Kind::End;
    e.ending = ending;
    e.outcome = outcome;
    e.note = std::move(note);
    return e;
}

// What a run that did not finish left: the words for it and where it is.
struct KeptAside {
    std::string note;
    std::filesystem::path where;  // empty: nothing kept
    Previous previous = Previous::Unknown;
    bool recipeFile = false;
};

inline RunEvent withKept(RunEvent end, KeptAside kept) {
    end.note = std::move(kept.note);
    end.kept = std::move(kept.where);
    end.previous = kept.previous;
    end.recipeFile = kept.recipeFile;
    return end;
}

// A failure that is the run's final status.
inline RunEvent endWith(RunEvent failure, Outcome outcome, std::string note = {}) {
    failure.kind = RunEvent::Kind::End;
    failure.ending = Ending::Failure;
    failure.outcome = outcome;
    failure.note = std::move(note);
    return failure;
}

}  // namespace events
