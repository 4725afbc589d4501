#include "protocol/RecipeBackup.h"

#include "pc/FolderLock.h"
#include "pc/NumberText.h"
#include "pc/SafeFiles.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/LineFile.h"
#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"
#include "protocol/ProgressDots.h"
#include "protocol/StopRun.h"
#include "report/Texts.h"
#include "store/CommitRecord.h"
#include "store/FileNames.h"
#include "store/FolderClaim.h"
#include "store/History.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kFirstRecipe = 1;
constexpr int kMinRecipe = 1;
constexpr int kMaxRecipe = 199;
// The controller holds at most 50 parameters per recipe; a 51st is never asked.
constexpr int kMaxParameters = 50;

// One read-parameter exchange and its answer.
Reply askParameter(Transfer& t, int recipe, int parameter) {
    return askForLine(t, commands::readParameter(recipe, parameter), t.timing.parameterReply);
}

// The failure of a recipe at a parameter, with the answer that failed it.
RunEvent readFailure(const Reply& answer, int recipe, int parameter) {
    RunEvent failed = events::failure(Cause::RecipeReadFailed);
    failed.which = recipe;
    failed.parameter = parameter;
    failed.answerEnded = answer.ended;
    failed.answer = answer.text;
    return failed;
}

}  // namespace

// Parameters 1 to 50 of one recipe, until "?12". "?10" or silence fails the recipe at the
// parameter after the values read; the test for them comes first, so a garbled end-of-recipe
// never passes for a value.
RecipeRead readRecipe(Transfer& t, ProgressDots& dots, int recipe, std::vector<std::string>& values,
                      Reply* refusal, int of) {
    values.clear();
    for (int p = 1; p <= kMaxParameters; ++p) {
        if (t.line.cancelled())
            return RecipeRead::Stopped;
        // The recipe's own progress already stands for its first parameter.
        if (of > 0 && p > 1) {
            RunEvent at = events::progress(Step::Parameter, recipe, of);
            at.parameter = p;
            t.view.report(at);
        }
        const Reply answer = askParameter(t, recipe, p);
        if (t.line.cancelled())
            return RecipeRead::Stopped;
        // A fast pass that cannot be trusted ends here; it is made again at the default pace.
        if (answer.text == commands::kNotReady || !answer.ended || t.pace.distrusted()) {
            dots.stop();
            if (refusal)
                *refusal = answer;
            return RecipeRead::Refused;
        }
        if (answer.text == commands::kEndOfRecipe)
            break;
        values.push_back(answer.text);
    }
    return RecipeRead::Complete;
}

namespace {

// The recipe file while it is being received. It replaces Recipes.KVX only when complete; a
// run that fails keeps what came under a name of its own. Nothing of it outlives the run.
class RecipeTemporary {
public:
    explicit RecipeTemporary(const std::filesystem::path& folder)
        : m_folder(folder),
          m_path(folder / (std::string(kPrefix) + uniqueTag() + std::string(kSuffix))) {}
    ~RecipeTemporary() {
        std::error_code ec;
        if (!m_waiting)
            std::filesystem::remove(m_path, ec);
    }
    RecipeTemporary(const RecipeTemporary&) = delete;
    RecipeTemporary& operator=(const RecipeTemporary&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The name under History that the recipe file it replaced went to; empty when none.
    const std::string& keptVersion() const { return m_version; }

    // Removes the temporary recipe files that earlier runs in the folder left behind (they
    // crashed or the power went). The caller holds the folder, so none is another run's.
    void removeStale() const {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code removeError;
            if (name.size() > kPrefix.size() + kSuffix.size() && name.rfind(kPrefix, 0) == 0 &&
                name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
                !std::filesystem::is_directory(it->symlink_status(removeError)))
                std::filesystem::remove(it->path(), removeError);
        }
    }

    // Flushed to the disk, then moved over Recipes.KVX in one step.
    bool replace(const std::filesystem::path& target) const {
        return syncFile(m_path) && replaceFile(m_path, target) && syncFolder(m_folder);
    }

    // Moves the recipe file in place into History as "Recipes <its time>.KVX", then this one
    // into its place: two moves, recorded first (CommitRecord.h) so that a run cut off between
    // them is completed by the next. Without a recipe file in place, a plain replace.
    enum class Commit { Done, Failed, Waiting };
    Commit commitOver(const std::filesystem::path& target) {
        const auto made = history::fileTime(target);
        if (!made)
            return replace(target) ? Commit::Done : Commit::Failed;
        const std::string version = freeName(history::folderOf(m_folder),
                                             history::kRecipesStem + history::stamp(*made), ".KVX")
                                        .filename()
                                        .string();
        m_version = version;
        const std::string name = target.filename().string();
        const std::vector<commitrecord::Move> moves = {
            {name, std::string(history::kFolderName) + "/" + version, true},
            {m_path.filename().string(), name, false},
        };
        std::string error;
        if (!syncFile(m_path) || !commitrecord::write(m_folder, moves, error))
            return Commit::Failed;
        if (!commitrecord::carryOut(m_folder, moves[0], {})) {
            commitrecord::remove(m_folder);
            return Commit::Failed;
        }
        if (!commitrecord::carryOut(m_folder, moves[1], {})) {
            m_waiting = true;
            return Commit::Waiting;
        }
        syncFolder(m_folder);
        commitrecord::remove(m_folder);
        return Commit::Done;
    }

    // Keeps recipes 1 to `written` as "Recipes incomplete YYYY-MM-DD HHMMSS.KVX" and says
    // what the run left, for the final status.
    events::KeptAside keepIncomplete(int written, const std::filesystem::path& target,
                                     const std::string& cause = {}) const {
        std::error_code ec;
        const bool previous = std::filesystem::exists(target, ec);
        events::KeptAside kept{
            cause, {}, previous ? Previous::Unchanged : Previous::NoneWritten, true};
        if (written > 0) {
            const auto file = freeName(m_folder, "Recipes incomplete " + fileTimestamp(), ".KVX");
            if (syncFile(m_path) && replaceFile(m_path, file)) {
                syncFolder(m_folder);
                kept.note += texts::recipesKeptIn(written, file) + "; ";
                kept.where = file;
            }
        }
        kept.note += previous ? texts::kRecipeFileUnchanged : texts::kNoRecipeFileWritten;
        return kept;
    }

private:
    static constexpr std::string_view kPrefix = "~korvane-recipes-";
    static constexpr std::string_view kSuffix = ".tmp";

    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    bool m_waiting = false;  // named by a commit record: the next run moves it
    std::string m_version;
};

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
    if (!number)
        return {RecipeNumberCheck::Result::Invalid, 0};
    if (*number < kMinRecipe || *number > kMaxRecipe) {
        return {RecipeNumberCheck::Result::OutOfRange, *number};
    }
    return {RecipeNumberCheck::Result::Ok, *number};
}

Outcome backupRecipes(Transfer& t, int maxRecipe) {
    if (portMissing(t))
        return Outcome::NotStarted;
    const std::filesystem::path folder = t.folder;
    const auto path = recipeFilePath(folder);
    // A folder another run has is refused at once, before any question.
    if (FolderLock(folder).state() == FolderLock::State::Busy) {
        t.view.report(events::failure(Cause::FolderInUse, folder));
        return Outcome::NotStarted;
    }
    if (isOrdinaryFile(path) && !t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion))) {
        return Outcome::Declined;
    }
    // A Recipes.KVX that could never be replaced (a folder, a read-only file) is found now,
    // not after every recipe has been read.
    if (!isReplaceable(path)) {
        t.view.report(events::failure(Cause::InvalidDirectory));
        return Outcome::NotStarted;
    }
    // The line goes quiet once the question has been answered: nothing is sent before.
    if (const auto ended = waitForQuietLine(t))
        return *ended;
    return RecipeBackup(t, maxRecipe);
}

Outcome RecipeBackup(Transfer& t, int maxRecipe) {
    // A fresh run. The recipes are received into a temporary file beside Recipes.KVX, which
    // they replace only once every recipe asked for has come.
    const std::filesystem::path folder = t.folder;
    const std::filesystem::path target = recipeFilePath(folder);
    RecipeTemporary temporary(folder);
    const std::filesystem::path received = temporary.path();
    bool failed = false;  // a recipe refused, or the file failed

    // The folder is this run's alone, so no other run writes the recipes beside it, and a
    // commit an earlier run left cut off is completed first.
    const FolderLock lock(folder);
    if (const auto refusal = sectionSetRefusal(lock, folder, true)) {
        t.view.report(*refusal);
        return Outcome::NotStarted;
    }
    temporary.removeStale();

    // The file, made new; nothing goes to the controller unless it can be.
    BackupFile file;
    if (!file.create(received)) {
        t.view.report(events::failure(Cause::InvalidDirectory));
        return Outcome::NotStarted;
    }

    // Recipe by recipe, one line each, until one fails. A fast pass whose answers do not
    // stand is made again whole at the default pace, into the file made new.
    ProgressDots dots(t.view);
    std::vector<std::string> values;
    values.reserve(kMaxParameters);
    int written = 0;
    RunEvent failure;
    for (;;) {
        t.view.report(events::progress(Step::Quiet));
        bool fileFailed = false;
        for (int r = kFirstRecipe; r <= maxRecipe && !failed; ++r) {
            t.view.report(events::progress(Step::Recipe, r, maxRecipe));
            dots.start();
            Reply refusal;
            const RecipeRead read = readRecipe(t, dots, r, values, &refusal, maxRecipe);
            if (read == RecipeRead::Stopped) {
                // Closed before what came is kept aside.
                file.close();
                return stopRun(t, file, dots, temporary.keepIncomplete(written, target));
            }
            if (read == RecipeRead::Refused) {
                failure = readFailure(refusal, r, static_cast<int>(values.size()) + 1);
                failed = true;
                break;
            }
            if (!file.writeLine(recipeLine(r, values))) {
                dots.stop();
                failure = events::failure(Cause::RecipeFileWriteFailed);
                failed = fileFailed = true;
                break;
            }
            written = r;
        }
        // A file that stops taking lines is no answer of the controller's: that failure stands.
        if (fileFailed || !passToRedo(t, !failed))
            break;
        dots.stop();
        written = 0;
        failure = {};
        failed = false;
        if (!file.create(received)) {
            failure = events::failure(Cause::RecipeFileWriteFailed);
            failed = true;
            break;
        }
    }

    // Close, put in place (the recipe file it replaces into History), and report. The same
    // bytes as the recipe file in place leave that file as it is.
    const bool closed = file.close();
    dots.stop();
    if (!failed && closed && isOrdinaryFile(target) &&
        history::sameBytes(temporary.path(), target)) {
        const auto made = history::fileTime(target);
        RunEvent done =
            events::end(Ending::BackupComplete, Outcome::Success,
                        made ? texts::unchangedSince(history::shownTime(*made)) : std::string());
        done.where = folder;
        done.unchanged = true;
        t.view.report(done);
        return Outcome::Success;
    }
    bool placed = false;
    if (!failed && closed) {
        const auto committed = temporary.commitOver(target);
        if (committed == RecipeTemporary::Commit::Waiting) {
            failed = true;
            t.view.report(events::endWith(events::failure(Cause::RecipeFileWriteFailed),
                                          Outcome::Failed,
                                          texts::recipesWaiting(lastSystemError())));
            return Outcome::Failed;
        }
        placed = committed == RecipeTemporary::Commit::Done;
        if (placed)
            history::prune(folder, t.historyKeep, temporary.keptVersion());
    }
    if (!failed && !placed) {
        failure = events::failure(Cause::RecipeFileWriteFailed);
        failed = true;
    }
    if (failed) {
        // A file step that failed is named in the system's words before what the run left.
        const std::string cause = file.failure().empty() ? std::string() : file.failure() + "; ";
        t.view.report(events::withKept(events::endWith(failure, Outcome::Failed),
                                       temporary.keepIncomplete(written, target, cause)));
        return Outcome::Failed;
    }
    RunEvent done = events::end(Ending::BackupComplete, Outcome::Success);
    done.where = folder;
    t.view.report(done);
    return Outcome::Success;
}
