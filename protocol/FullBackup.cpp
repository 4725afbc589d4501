#include "protocol/FullBackup.h"

#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/LineFile.h"
#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"
#include "report/Texts.h"
#include "store/BackupSet.h"
#include "store/FileNames.h"
#include "store/FolderClaim.h"
#include "store/History.h"

#include <optional>
#include <string>

namespace {

// Far more title lines before "[" than any controller sends.
constexpr int kMaxLinesBeforeData = 10000;

// The error stays on the status line for a moment before the run's final text replaces it.
BackupSectionEnd failWith(Transfer& t, Cause cause, std::optional<Cause>* failure) {
    t.view.report(events::failure(cause));
    if (failure)
        *failure = cause;
    t.line.Delay(t.timing.afterError);
    return BackupSectionEnd::Failed;
}

// How the reply lines of a section ended. A silence is not yet judged: a fast read of the
// section may still be asked again.
enum class LinesEnd { Received, Silence, Failed, Stopped };

LinesEnd endLines(BackupSectionEnd end) {
    return end == BackupSectionEnd::Stopped ? LinesEnd::Stopped : LinesEnd::Failed;
}

// Where the reply lines of a section stand: before "[" they are titles, skipped; after it
// each is a data line, handed to `store`, until "]".
struct SectionLines {
    const SectionLineSink& store;
    std::optional<Cause>* failure;
    bool dataStarted = false;
    int skipped = 0;

    // What one whole reply line does: nothing yet (more is to come), or how the lines ended.
    std::optional<LinesEnd> take(Transfer& t, const std::string& line) {
        if (line == commands::kNotReady) {
            // The controller's whole say: nothing more is on its way.
            answerComplete(t);
            failWith(t, Cause::WrongMode, failure);
            return LinesEnd::Failed;
        }
        if (!dataStarted) {
            dataStarted = line == commands::kDataStart;
            // A controller sends a title or two before its data; a stream of lines that never
            // starts the section (a CR flood, another device) must not hold the run for ever.
            if (!dataStarted && ++skipped > kMaxLinesBeforeData) {
                failWith(t, Cause::NoSectionStart, failure);
                return LinesEnd::Failed;
            }
            return std::nullopt;
        }
        if (line == commands::kDataEnd)
            return LinesEnd::Received;
        if (!store(line))
            return endLines(BackupSectionEnd::Failed);
        return std::nullopt;
    }
};

// A stop does not throw away what has come already: the whole lines waiting in the receive
// buffer are judged and kept as if they had been read before it, so a section whose "]" came
// is received, and the data lines of one cut short are kept. Text still without its CR is a
// cut line and is dropped, as always. Takes only what is there; waits for nothing. `line` is
// what a read cut short by the stop had taken of the next line.
LinesEnd linesBeforeStop(Transfer& t, SectionLines& lines, std::string line = {}) {
    while (const std::optional<char> c = t.line.takeChar()) {
        if (*c == '\n')
            continue;
        if (*c != '\r') {
            line += *c;
            continue;
        }
        if (const std::optional<LinesEnd> end = lines.take(t, line)) {
            if (*end == LinesEnd::Received)
                return LinesEnd::Received;
            break;  // refused, or the file failed: the stop stands
        }
        line.clear();
    }
    return endLines(BackupSectionEnd::Stopped);
}

// Reply lines up to "]": those before "[" are skipped, those after it are the section, each
// handed to `store` as it comes. The first line says whether a fast answer began in time.
LinesEnd receiveLines(Transfer& t, const SectionLineSink& store, const AnswerWait& wait,
                      std::optional<Cause>* failure) {
    SectionLines lines{store, failure};
    for (bool first = true;; first = false) {
        if (t.line.cancelled())
            return linesBeforeStop(t, lines);
        const Reply reply = readAnswerLine(t, wait);
        // A stop cuts the read short; that is not the controller's silence.
        if (!reply.ended && t.line.cancelled())
            return linesBeforeStop(t, lines, reply.text);
        // Text that came without its CR is a cut line: it is neither judged nor stored.
        if (!reply.ended)
            return LinesEnd::Silence;
        if (first)
            judgeAnswerStart(t, wait, reply.text.size());
        if (const std::optional<LinesEnd> end = lines.take(t, reply.text))
            return *end;
    }
}

BackupSectionEnd judgeLines(Transfer& t, int n, LinesEnd end, std::optional<Cause>* failure) {
    switch (end) {
        case LinesEnd::Received: {
            RunEvent received = events::progress(Step::Received, n, SectionSet::kSections);
            received.comparing = t.comparing;
            t.view.report(received);
            return BackupSectionEnd::Received;
        }
        case LinesEnd::Stopped:
            return BackupSectionEnd::Stopped;
        case LinesEnd::Silence:
            return failWith(t, Cause::NoResponse, failure);
        case LinesEnd::Failed:
            break;
    }
    return BackupSectionEnd::Failed;
}

// What a run that did not finish leaves: the previous set untouched, what came kept aside.
// A file step that failed is named first, in the system's words.
events::KeptAside keepAside(SectionSet& set, bool previousExists, const std::string& cause = {}) {
    const auto kept = set.keepIncomplete();
    std::string note = cause.empty() ? std::string() : cause + "; ";
    note += kept.empty() ? std::string(texts::kNothingReceived) : texts::receivedKeptIn(kept);
    note += "; ";
    note += previousExists ? texts::kPreviousBackupUnchanged : texts::kNoBackupWritten;
    return {note, kept, previousExists ? Previous::Unchanged : Previous::NoneWritten, false};
}

Outcome unfinished(Transfer& t, SectionSet& set, bool previousExists, int section,
                   BackupSectionEnd end, const std::string& cause = {}) {
    // A file that could not be made holds nothing of this run's.
    if (end != BackupSectionEnd::FileProblem)
        set.markCut(section);
    const events::KeptAside kept = keepAside(set, previousExists, cause);
    switch (end) {
        case BackupSectionEnd::Stopped:
            t.view.report(events::withKept(events::end(Ending::Stopped, Outcome::Cancelled), kept));
            return Outcome::Cancelled;
        case BackupSectionEnd::FileProblem:
            // The folder error stays as the final text.
            t.view.report(events::withKept(
                events::endWith(events::failure(Cause::InvalidDirectory), Outcome::Failed), kept));
            return Outcome::Failed;
        case BackupSectionEnd::Failed:
        case BackupSectionEnd::Received:
            break;
    }
    t.view.report(events::withKept(events::end(Ending::IncompleteBackup, Outcome::Failed), kept));
    return Outcome::Failed;
}

// The set is in place in `folder` (or was there already, `note` says since when).
RunEvent succeeded(const std::filesystem::path& folder, std::string note = {}) {
    RunEvent done = events::end(Ending::SuccessfulBackup, Outcome::Success, std::move(note));
    done.where = folder;
    return done;
}

}  // namespace

BackupSectionEnd ReadSection(Transfer& t, int n, const SectionLineSink& store,
                             std::optional<Cause>* failure) {
    // The read-section command.
    sendFresh(t, commands::readSection(n));
    RunEvent asked = events::progress(Step::Receiving, n, SectionSet::kSections,
                                      std::chrono::milliseconds(t.timing.afterSectionRead));
    asked.comparing = t.comparing;
    t.view.report(asked);
    t.view.setDots(true);

    // The controller needs this long to gather the section before it answers; at the fast
    // pace its lines are read as they come.
    const AnswerWait wait = awaitAnswer(t, t.timing.afterSectionRead);

    // The reply lines, until "]", "?10" or silence. At the fast pace a failure is not the
    // last word: the pass is made again at the default pace.
    const LinesEnd lines = receiveLines(t, store, wait, failure);
    if (lines == LinesEnd::Received) {
        answerComplete(t);
        fastAnswerTaken(t);
    } else if (lines != LinesEnd::Stopped) {
        t.pace.distrust();
    }
    const BackupSectionEnd end = judgeLines(t, n, lines, failure);

    // Every section that got as far as its command ends with the dots off.
    t.view.setDots(false);
    return end;
}

BackupSectionEnd BackupSection(Transfer& t, int n, const std::filesystem::path& path,
                               std::string* fileFailure, std::size_t room) {
    BackupFile file(room);
    // Says what failed with the file, when something did.
    struct Report {
        BackupFile& file;
        std::string* out;
        ~Report() {
            if (out)
                *out = file.failure();
        }
    } report{file, fileFailure};

    // Make the file; nothing is sent when that fails. The caller shows the folder error.
    if (!file.create(path))
        return BackupSectionEnd::FileProblem;

    const BackupSectionEnd end =
        ReadSection(t, n, [&file](const std::string& line) { return file.writeLine(line); });

    // Every section that got as far as its command ends with its file closed.
    const bool closed = file.close();

    if (end == BackupSectionEnd::Stopped)
        return end;
    if (!closed)
        return BackupSectionEnd::Failed;
    return end;
}

Outcome backupFullSet(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;

    // The whole set goes into the folder in use now; a folder chosen during the run applies
    // to the next run, so one set is never spread over two folders.
    const std::filesystem::path folder = t.folder;

    // The folder is this run's alone, and holds no set cut off by an earlier run.
    const FolderLock lock(folder);
    if (const auto refusal = sectionSetRefusal(lock, folder, true)) {
        t.view.report(*refusal);
        return Outcome::NotStarted;
    }

    // Only 1.KVX is asked about; the other sections are replaced with it.
    if (isOrdinaryFile(sectionFilePath(folder, 1)) &&
        !t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion))) {
        return Outcome::Declined;
    }

    std::optional<SectionSet> set;
    set.emplace(folder);
    // A section name taken by a folder could never be replaced: say so before sending.
    if (!set->targetsReplaceable()) {
        t.view.report(events::failure(Cause::InvalidDirectory));
        return Outcome::NotStarted;
    }
    // The line goes quiet once the question has been answered: nothing is sent before.
    if (const auto ended = waitForQuietLine(t))
        return *ended;
    set->removeStale();
    const bool previousExists = set->previousExists();

    // Sections 1 to 9 until one fails, each into its temporary file. A fast pass whose
    // answers do not stand is made again whole at the default pace, into a new set of
    // temporary files.
    for (;;) {
        int n = 1;
        BackupSectionEnd end = BackupSectionEnd::Received;
        std::string fileFailure;
        for (; n <= SectionSet::kSections; ++n) {
            if (t.line.cancelled())
                return unfinished(t, *set, previousExists, n - 1, BackupSectionEnd::Stopped);
            // The whole set stays within what a restore reads.
            end = BackupSection(t, n, set->temporary(n), &fileFailure, set->room());
            if (end != BackupSectionEnd::Received || t.pace.distrusted())
                break;
            set->markReceived(n);
        }
        const bool whole = n > SectionSet::kSections;
        // A file that could not be made is no answer of the controller's: that failure stands.
        const bool redoable =
            end != BackupSectionEnd::Stopped && end != BackupSectionEnd::FileProblem;
        if (redoable && passToRedo(t, whole)) {
            set.emplace(folder);
            continue;
        }
        if (whole)
            break;
        // A stop that cut a file step short made it fail: the failure was the stop.
        if (end == BackupSectionEnd::FileProblem && t.line.cancelled())
            end = BackupSectionEnd::Stopped;
        // Nothing was sent when the first file could not be made: the folder error stands.
        if (end == BackupSectionEnd::FileProblem && n == 1) {
            t.view.report(events::failure(Cause::InvalidDirectory));
            return Outcome::NotStarted;
        }
        return unfinished(t, *set, previousExists, n, end,
                          end == BackupSectionEnd::Stopped ? std::string() : fileFailure);
    }

    // All nine came. The same bytes as the set in place: that set stays as it is (its files'
    // time keeps saying since when), and nothing goes into History.
    if (previousExists && set->sameAsPrevious()) {
        const auto made = history::sectionSetTime(folder);
        RunEvent same = succeeded(
            folder, made ? texts::unchangedSince(history::shownTime(*made)) : std::string());
        same.unchanged = true;
        t.view.report(same);
        return Outcome::Success;
    }

    // Now, and only now, the new set replaces the previous one, which goes into History.
    set->keepPreviousInHistory();
    const SectionSet::CommitResult committed = set->commit();
    if (!committed.done) {
        // Moves cut off: the record and what it names stay for the next run. None made:
        // what came is kept aside, as after any run that did not finish.
        const events::KeptAside kept =
            !committed.waiting ? keepAside(*set, previousExists, committed.failure)
            : committed.moved > 0
                ? events::KeptAside{committed.failure + "; " +
                                        texts::setPartlyReplaced(committed.moved),
                                    {}}
                : events::KeptAside{
                      committed.failure + "; " + texts::setPartlyKept(committed.version), {}};
        t.view.report(
            events::withKept(events::end(Ending::IncompleteBackup, Outcome::Failed), kept));
        return Outcome::Failed;
    }
    // Only versions beyond the number kept go, and only once the new set is safe.
    history::prune(folder, t.historyKeep, committed.version.filename().string());
    RunEvent done = succeeded(folder);
    done.previousKept = committed.version;
    t.view.report(done);
    return Outcome::Success;
}
