// What the window tells the technician through a fake view: the final status of a transfer
// with its cause first, the folder it used, the missing file or read-only folder named, the
// status line's colour and what clears it, the Stop button and Esc, the focus on the
// recipe-number box, the current backup folder line and the mix log's ".txt".
#include "form/FormTexts.h"
#include "form/RunStatus.h"
#include "pc/LineNote.h"
#include "pc/Utf8Text.h"
#include "report/RunWords.h"
#include "report/Texts.h"
#include "store/FileNames.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Shorthand for a progress event counted out of nine, the number of sections a Full backup or
// restore handles; `n` stays 0 for steps that carry no count of their own.
RunEvent progress(Step step, int n = 0) {
    return events::progress(step, n, 9);
}
// Shorthand for a failure event that carries only its cause.
RunEvent fail(Cause cause) {
    return events::failure(cause);
}
// An UnusualResponse failure that also carries the section it came on and the controller's reply,
// for example section 1 and "?10", which the status shows as "Unusual response - Section 1: ?10".
RunEvent unusual(int section, std::string answer) {
    RunEvent e = events::failure(Cause::UnusualResponse);
    e.which = section;
    e.answer = std::move(answer);
    return e;
}
// Only SuccessfulBackup and SuccessfulRestore give Outcome::Success. Every other ending gets
// Outcome::Failed, Stopped and CompareDiffer included. What the job returns is set separately by
// each case.
RunEvent finish(Ending ending, std::string note = {}) {
    const bool well = ending == Ending::SuccessfulBackup || ending == Ending::SuccessfulRestore;
    return events::end(ending, well ? Outcome::Success : Outcome::Failed, std::move(note));
}

// A transfer that reports `steps` and ends with `outcome`; an end that went well names the
// run's folder, as a real run's does.
TransferJob showing(std::vector<RunEvent> steps, Outcome outcome) {
    // The steps are moved into the job once. The loop below takes each event by value, so filling
    // in `where` never changes the stored list, and each run reports the same steps.
    return [steps = std::move(steps), outcome](Transfer& t) {
        for (RunEvent e : steps) {
            // Only an event that ended well gets the run's folder. A success status then names the
            // folder the Transfer was given, not one the test has to know in advance.
            if (e.endedWell())
                e.where = t.folder;
            t.view.report(e);
        }
        return outcome;
    };
}

// Turns the string_view texts into std::string, so they compare directly with the view's status
// and panel strings.
std::string str(std::string_view text) {
    return std::string(text);
}

// The note passed with an ending. The status shows it after " - ", behind the ending's words.
const std::string kKeptNote = "nothing received was kept; no backup set was written";

}  // namespace

TEST_CASE("the final status of a transfer that failed keeps its cause first") {
    enum class Button { BackUp, Restore };
    struct Case {
        const char* name;
        Button button;
        std::vector<RunEvent> steps;
        Outcome outcome;
        // "<dir>" marks where the UTF-8 form of the bench's folder goes. Only its first occurrence
        // is replaced before the comparison.
        std::string shown;  // with "<dir>" for the backup folder
        StatusTone tone;
    };
    const std::vector<Case> cases = {
        {"a backup the controller refused",
         Button::BackUp,
         {progress(Step::Receiving, 1), fail(Cause::WrongMode),
          finish(Ending::IncompleteBackup, kKeptNote)},
         Outcome::Failed,
         "Error - check Korvane is in correct mode - Incomplete backup - " + kKeptNote,
         StatusTone::Alert},
        {"a backup that met silence",
         Button::BackUp,
         {progress(Step::Receiving, 3), fail(Cause::NoResponse), finish(Ending::IncompleteBackup)},
         Outcome::Failed,
         "Error - no response - Incomplete backup",
         StatusTone::Alert},
        {"a restore the controller answered oddly",
         Button::Restore,
         {progress(Step::Sending, 1), unusual(1, "?10"), finish(Ending::IncompleteRestore)},
         Outcome::Failed,
         "Unusual response - Section 1: ?10 - Error - Incomplete restore",
         StatusTone::Alert},
        // An error the run went on from is not the cause of the end.
        {"progress after an error",
         Button::BackUp,
         {fail(Cause::NoResponse), progress(Step::Receiving, 4),
          finish(Ending::IncompleteBackup, kKeptNote)},
         Outcome::Failed,
         "Incomplete backup - " + kKeptNote,
         StatusTone::Alert},
        {"stopped by the user",
         Button::BackUp,
         {progress(Step::Receiving, 2), finish(Ending::Stopped, kKeptNote)},
         Outcome::Cancelled,
         "Transfer stopped by user - " + kKeptNote,
         StatusTone::Alert},
        {"a successful backup names its folder",
         Button::BackUp,
         {progress(Step::Received, 9), finish(Ending::SuccessfulBackup)},
         Outcome::Success,
         "Successful backup - <dir>",
         StatusTone::Normal},
        {"a successful restore names its folder",
         Button::Restore,
         {progress(Step::Sent, 9), finish(Ending::SuccessfulRestore)},
         Outcome::Success,
         "Successful restore - <dir>",
         StatusTone::Normal},
        {"the overwrite question answered Cancel",
         Button::BackUp,
         {},
         Outcome::Declined,
         "Backup cancelled",
         StatusTone::Normal},
        {"the restore question answered Cancel",
         Button::Restore,
         {},
         Outcome::Declined,
         "Restore cancelled",
         StatusTone::Normal},
    };
    // Each case gets a fresh bench. The same job sits on both buttons, so the case's button alone
    // decides which transfer runs.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        bench.setup.jobs.fullBackup = showing(c.steps, c.outcome);
        bench.setup.jobs.fullRestore = showing(c.steps, c.outcome);
        Form& form = bench.start();
        if (c.button == Button::BackUp)
            form.CmdBackUp_Click();
        else
            form.CmdRestore_Click();
        bench.waitForEnd();
        std::string expected = c.shown;
        if (const auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, utf8FromPath(bench.dir.path()));
        // The whole status is compared, cause first. For example, WrongMode, then the incomplete
        // ending, then the note, all joined by " - ".
        CHECK(bench.view.status == expected);
        CHECK(bench.view.tone == c.tone);
        // Every text the run showed last is still there, word for word.
        if (!c.steps.empty())
            CHECK(bench.view.status.find(texts::words(c.steps.back())) != std::string::npos);
    }
}

// The job spins until `moved` is set. That way the folder change lands while the transfer is still
// running, and the job then reports `t.folder`, the folder it was started with.
TEST_CASE("the success status names the folder the run used, not one chosen during it") {
    FormBench bench;
    std::atomic<bool> moved{false};
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        while (!moved)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RunEvent done = finish(Ending::SuccessfulBackup);
        done.where = t.folder;
        t.view.report(done);
        return Outcome::Success;
    };
    Form& form = bench.start();
    form.CmdBackUp_Click();
    // Gives the click time to reach the link thread and start the job before the folder changes.
    bench.view.pumpFor(std::chrono::milliseconds(20));
    form.DirBackup_Change(bench.dir.path() / "other");
    moved = true;
    bench.waitForEnd();
    // The status keeps the folder the run used, while the label under the list already shows the
    // new choice.
    CHECK(bench.view.status == "Successful backup - " + utf8FromPath(bench.dir.path()));
    CHECK(bench.view.texts.at(Control::LblBackupFolder) ==
          "Backup folder: " + utf8FromPath(bench.dir.path() / "other"));
}

// The jobs only report the cause. Naming the missing file is left to the form, which looks at what
// the folder holds. That is why each case writes its own files first.
TEST_CASE("not found names the first missing file; the folder error names a read-only folder") {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // what the folder holds
        Cause cause;
        std::string missing;  // the file named, empty: none
    };
    // The first case has 3.KVX as its first gap, so 3.KVX is named. With no files at all, 1.KVX is
    // the first missing file. For the recipe cause, Recipes.KVX is named even though 1.KVX is
    // present.
    const std::vector<Case> cases = {
        {"section 3 missing",
         {"1.KVX", "2.KVX", "4.KVX", "5.KVX", "6.KVX", "7.KVX", "8.KVX", "9.KVX"},
         Cause::BackupFilesNotFound,
         "3.KVX"},
        {"no section at all", {}, Cause::BackupFilesNotFound, "1.KVX"},
        {"the recipe file missing", {"1.KVX"}, Cause::RecipeFileNotFound, "Recipes.KVX"},
        // All there, yet refused (unreadable on the controller's terms): nothing to name.
        {"nothing missing",
         {"1.KVX", "2.KVX", "3.KVX", "4.KVX", "5.KVX", "6.KVX", "7.KVX", "8.KVX", "9.KVX"},
         Cause::BackupFilesNotFound,
         ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        for (const std::string& f : c.files)
            bench.writeFile(bench.dir.path() / f, "x\r\n");
        bench.setup.jobs.fullRestore = showing({fail(c.cause)}, Outcome::NotStarted);
        bench.start().CmdRestore_Click();
        bench.waitForEnd();
        const std::string plain = texts::words(fail(c.cause));
        CHECK(bench.view.status ==
              (c.missing.empty()
                   ? plain
                   : plain + " - missing: " + utf8FromPath(bench.dir.path() / c.missing)));
        CHECK(bench.view.tone == StatusTone::Alert);
    }

#ifndef _WIN32
    // Write permission is taken away only after the folder has been chosen, so the choice itself
    // goes through. The owner's write is given back after the run so the test folder can be
    // removed.
    SUBCASE("a read-only folder") {
        FormBench bench;
        const fs::path folder = bench.dir.path() / "locked";
        fs::create_directory(folder);
        bench.setup.jobs.fullBackup = showing({fail(Cause::InvalidDirectory)}, Outcome::NotStarted);
        Form& form = bench.start();
        form.DirBackup_Change(folder);
        fs::permissions(folder,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        form.CmdBackUp_Click();
        bench.waitForEnd();
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        CHECK(bench.view.status == std::string(texts::kInvalidDirectory) + " - " +
                                       utf8FromPath(folder) + " is read-only");
    }
    // Here the folder is the bench's own writable folder, so no " is read-only" suffix is added.
    SUBCASE("a writable folder keeps the plain folder error") {
        FormBench bench;
        bench.setup.jobs.fullBackup = showing({fail(Cause::InvalidDirectory)}, Outcome::NotStarted);
        bench.start().CmdBackUp_Click();
        bench.waitForEnd();
        CHECK(bench.view.status == std::string(texts::kInvalidDirectory));
    }
#endif
}

// This test drives RunStatus directly, without a form, to check the tone that each kind of event
// yields.
TEST_CASE("the status line's colour comes from the event: ordinary for progress and success") {
    struct Case {
        const char* name;
        RunEvent event;
        StatusTone tone;
    };
    // A comparison that found a difference, naming section 2, must still show the alert tone.
    RunEvent differ = finish(Ending::CompareDiffer);
    differ.which = 2;
    differ.what = "section";
    // A successful comparison made after a restore counts as ordinary, like any other success.
    RunEvent verified = events::end(Ending::CompareIdentical, Outcome::Success);
    verified.afterRestore = true;
    const std::vector<Case> cases = {
        {"the line emptied", events::progress(Step::Quiet), StatusTone::Normal},
        {"receiving", progress(Step::Receiving, 1), StatusTone::Normal},
        {"sent", progress(Step::Sent, 9), StatusTone::Normal},
        {"a recipe", events::progress(Step::Recipe, 12, 20), StatusTone::Normal},
        {"a recipe the file names", events::recipeProgress("Error 7"), StatusTone::Normal},
        {"waiting for quiet", events::progress(Step::WaitingForQuiet), StatusTone::Normal},
        {"successful backup", finish(Ending::SuccessfulBackup), StatusTone::Normal},
        {"recipes backed up", events::end(Ending::BackupComplete, Outcome::Success),
         StatusTone::Normal},
        {"mix log captured", events::end(Ending::MixLogCaptured, Outcome::Success),
         StatusTone::Normal},
        {"restore verified", verified, StatusTone::Normal},
        {"no response", fail(Cause::NoResponse), StatusTone::Alert},
        {"incomplete backup", finish(Ending::IncompleteBackup, kKeptNote), StatusTone::Alert},
        {"unusual response", unusual(1, "?10"), StatusTone::Alert},
        {"stopped", finish(Ending::Stopped), StatusTone::Alert},
        {"folder error", fail(Cause::InvalidDirectory), StatusTone::Alert},
        {"differences", differ, StatusTone::Alert},
        {"a failure as the final status",
         events::endWith(fail(Cause::MixLogFileFailed), Outcome::Failed), StatusTone::Alert},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        RunStatus run({});
        const ShownStatus shown = run.shown(c.event);
        CHECK(shown.tone == c.tone);
        // The expected words are those texts::words gives for the event, plus the note behind " -
        // " when there is one.
        const std::string words =
            texts::words(c.event) + (c.event.note.empty() ? "" : " - " + c.event.note);
        // Progress keeps the shared words in front of its count; the rest is the words alone.
        if (c.event.kind == RunEvent::Kind::Progress)
            CHECK(shown.text.starts_with(words));
        else
            CHECK(shown.text == words);
    }
}

// For each of the three changes, a fresh bench runs a backup that fails. The test then checks that
// this one change empties the status line.
TEST_CASE("an error a transfer left goes when the folder or the mode changes, nothing else") {
    enum class Change { Folder, Full, Recipes };
    for (const Change change : {Change::Folder, Change::Full, Change::Recipes}) {
        // An enum class cannot be printed by CAPTURE, so the change is captured as its number.
        CAPTURE(static_cast<int>(change));
        FormBench bench;
        bench.setup.jobs.fullBackup =
            showing({fail(Cause::NoResponse), finish(Ending::IncompleteBackup)}, Outcome::Failed);
        Form& form = bench.start();
        form.CmdBackUp_Click();
        bench.waitForEnd();
        REQUIRE(bench.view.status == "Error - no response - Incomplete backup");
        switch (change) {
            case Change::Folder:
                form.DirBackup_Change(bench.dir.path() / "sub");
                break;
            case Change::Full:
                form.OptionFull_Click();
                break;
            case Change::Recipes:
                form.OptionRecipe_Click();
                break;
        }
        CHECK(bench.view.status.empty());
    }

    // A success is not cleared by a folder change or a mode change.
    SUBCASE("a success stays") {
        FormBench bench;
        bench.setup.jobs.fullBackup = showing({finish(Ending::SuccessfulBackup)}, Outcome::Success);
        Form& form = bench.start();
        form.CmdBackUp_Click();
        bench.waitForEnd();
        form.DirBackup_Change(bench.dir.path() / "sub");
        form.OptionRecipe_Click();
        CHECK(bench.view.status == "Successful backup - " + utf8FromPath(bench.dir.path()));
    }
    // The held job reports a failure and then stays in its run until `release` is set. The error
    // therefore shows while the transfer is still running, and the changes below must leave it
    // alone.
    SUBCASE("an error shown while a transfer runs stays through a change") {
        HeldJob held;
        FormBench bench;
        bench.setup.jobs.fullBackup = held.job(fail(Cause::NoResponse));
        Form& form = bench.start();
        form.CmdBackUp_Click();
        // The running dots show that the transfer is under way before the mode and folder change.
        REQUIRE(bench.view.pumpUntil([&] { return bench.view.dotsRunning; }));
        form.OptionRecipe_Click();
        form.DirBackup_Change(bench.dir.path() / "sub");
        CHECK(bench.view.status == str(texts::kNoResponse));
        CHECK(bench.view.tone == StatusTone::Alert);
        held.release = true;
        bench.waitForEnd();
    }
}

TEST_CASE("Stop: enabled only while a transfer runs, and stops it") {
    HeldJob held;
    FormBench bench;
    bench.setup.jobs.fullBackup = held.job(progress(Step::Receiving, 2));
    Form& form = bench.start();
    CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
    // With nothing running, the click must not start or end anything.
    form.CmdStop_Click();  // nothing to stop: nothing happens
    CHECK(bench.view.ended.empty());

    // Both passes use the same bench and job. The first ends by the button, the second by Esc, so
    // the second pass waits for the second end.
    for (const bool byEscape : {false, true}) {
        CAPTURE(byEscape);
        form.CmdBackUp_Click();
        // Stop is enabled as soon as the click starts the transfer, before the job has begun.
        CHECK(bench.view.enabled.at(Control::CmdStop));
        REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
        if (byEscape)
            form.Form_Escape();
        else
            form.CmdStop_Click();
        // The button is disabled right at the stop, before the transfer has actually ended.
        CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
        bench.waitForEnd(byEscape ? 2 : 1);
        CHECK(held.sawCancel);
        CHECK(bench.view.ended.back() == Outcome::Cancelled);
        CHECK(bench.view.asked.empty());  // a backup is stopped without asking
        CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
        CHECK(bench.view.enabled.at(Control::CmdBackUp));
    }
}

// Unlike a backup, a Full restore is stopped only after the user confirms. Each case answers that
// question differently or leaves it open.
TEST_CASE("Stop during a Full restore asks first") {
    struct Case {
        const char* name;
        // An empty optional means the question is never answered, so only the restore's end can
        // take it down.
        std::optional<bool> answer;  // nothing: left up until the restore ends
        bool stopped;
    };
    const Case cases[] = {
        {"OK stops it", true, true},
        {"Cancel lets it run", false, false},
        {"the question goes when the restore ends", std::nullopt, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        HeldJob held;
        FormBench bench;
        bench.setup.jobs.fullRestore = held.job(progress(Step::Sending, 4));
        Form& form = bench.start();
        form.CmdRestore_Click();
        REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
        form.CmdStop_Click();
        FakeView::Asked* asked = bench.view.openQuestion();
        REQUIRE(asked != nullptr);
        CHECK(asked->question.kind == QuestionKind::Stop);
        CHECK(asked->question.icon == BoxIcon::Question);
        CHECK(asked->question.text == formtexts::kStopRestoreNowQuestion);
        // A second press while the question is open must not add a second box. The count stays at
        // one.
        form.CmdStop_Click();  // pressed again while it is up: no second question
        CHECK(bench.view.asked.size() == 1);
        if (c.answer) {
            FakeView::answer(*asked, *c.answer);
            // Lets the answer reach the link thread before the test decides whether to release the
            // job.
            bench.view.pumpFor(std::chrono::milliseconds(30));
        }
        // When the answer did not stop the restore, the job must be let go so that it ends on its
        // own, with success.
        if (!c.stopped)
            held.release = true;
        bench.waitForEnd();
        CHECK(held.sawCancel == c.stopped);
        CHECK(bench.view.ended.back() == (c.stopped ? Outcome::Cancelled : Outcome::Success));
        CHECK(bench.view.openQuestion() == nullptr);
        // A box counts as withdrawn only when nobody answered it. An answered box is closed by its
        // answer.
        CHECK(bench.view.asked[0].withdrawn == !c.answer.has_value());
    }
}

// In recipe mode, Backup and Compare both open the number panel first. Esc must close it with the
// cancel text that matches the action.
TEST_CASE("the recipe-number panel takes the focus when it opens, and Esc cancels it") {
    struct Case {
        const char* name;
        bool compare;
        std::string cancelled;
    };
    const Case cases[] = {
        {"for a backup", false, str(texts::kRecipeBackupCancelled)},
        {"for a comparison", true, formtexts::kCompareCancelled},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        Form& form = bench.start();
        form.OptionRecipe_Click();
        // Nothing has the focus before the panel opens, so the single entry below comes from the
        // panel.
        CHECK(bench.view.focused.empty());
        if (c.compare)
            form.MnuCompare_Click();
        else
            form.CmdBackUp_Click();
        CHECK(bench.view.panel == Control::FrameRecNum);
        CHECK(bench.view.focused == std::vector<Control>{Control::TextNum});
        form.Form_Escape();
        CHECK(bench.view.panel == Control::FrameRecipeInfo);
        CHECK(bench.view.status == c.cancelled);
        CHECK(bench.view.tone == StatusTone::Normal);
        // With the panel gone, Esc does nothing.
        bench.view.status = "kept";
        form.Form_Escape();
        CHECK(bench.view.status == "kept");
        CHECK(bench.view.panel == Control::FrameRecipeInfo);
    }
}

// build() is enough here. The folder label is filled when the form is built, with the bench's
// folder.
TEST_CASE("the line under the folder list shows the current backup folder") {
    FormBench bench;
    Form& form = bench.build();
    CHECK(bench.view.texts.at(Control::LblBackupFolder) ==
          "Backup folder: " + utf8FromPath(bench.dir.path()));
    // A folder name with a non-ASCII character. It checks that the label and backupFolder() keep
    // it through the conversions between path and UTF-8.
    const fs::path other = bench.dir.path() / pathFromUtf8("Caf\xC3\xA9");
    form.DirBackup_Change(other);
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(other));
    CHECK(form.backupFolder() == other);
}

// The mix-log job records the file it is given. Each case sets what the save box returns and
// checks the file used.
TEST_CASE(
    "the mix log: a name chosen without an extension gets \".txt\", unless a file of that "
    "name is there") {
    struct Case {
        std::string chosen;  // relative to the test folder; empty: Cancel
        bool exists;         // a file of the chosen name is there already
        std::string used;
    };
    // A dot in a folder name is not an extension: "site.v2/log" still gets ".txt". Names that
    // already end in ".txt" or ".csv" are kept as they are.
    const Case cases[] = {
        {"KorvaneMixLog", false, "KorvaneMixLog.txt"},
        {"site.v2/log", false, "site.v2/log.txt"},
        {"log.txt", false, "log.txt"},
        {"log.csv", false, "log.csv"},
        {"", false, ""},
        // A plant that has kept its log under the name without an extension for years.
        {"KorvaneMixLog", true, "KorvaneMixLog"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.chosen);
        CAPTURE(c.exists);
        FormBench bench;
        if (c.exists)
            bench.writeFile(bench.dir.path() / c.chosen, "older blocks\r\n");
        fs::path given;
        bench.setup.jobs.mixLog = [&given](Transfer&, const fs::path& file) {
            given = file;
            return Outcome::Success;
        };
        // An empty path is the save box's Cancel. The job then gets nothing, and `given` stays
        // empty.
        bench.view.saveAnswer = c.chosen.empty() ? fs::path() : bench.dir.path() / c.chosen;
        bench.start().CmdMixLog_Click();
        bench.waitForEnd();
        CHECK(given == (c.used.empty() ? fs::path() : bench.dir.path() / c.used));
        // Only a file that was used is shown on the mix-log label.
        if (!c.used.empty())
            CHECK(bench.view.texts.at(Control::LblMixLogFile) ==
                  utf8FromPath(bench.dir.path() / c.used));
    }
}

#ifndef _WIN32
// A pseudo-terminal for port 1, so that the start-up finds and opens a port.
struct PortOne {
    // The master side of the pseudo-terminal. The test writes to it, reads from it, and closes it
    // to take the port away.
    int master = -1;
    std::string device;
    // `device` is the slave's name, which the program opens as its port. It stays empty if any of
    // the calls fails, and each test that uses a PortOne then stops at its REQUIRE.
    PortOne() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            if (const char* name = ::ptsname(master))
                device = name;
    }
    ~PortOne() {
        if (master >= 0)
            ::close(master);
    }
};

// The variable lists ten port paths separated by colons. Only the first one exists, so the
// start-up can open port 1 and no other.
TEST_CASE("the status line names the port opened at start-up and after a choice") {
    PortOne port;
    REQUIRE_FALSE(port.device.empty());
    FormBench bench;
    // FormBench points the ten ports at paths with nothing behind them; port 1 is the pty.
    std::string ports = port.device;
    for (int n = 2; n <= 10; ++n)
        ports += ":" + (bench.dir.path() / ("no-port-" + std::to_string(n))).string();
    // The list is set before start(), so the start-up reads it when it looks for a port.
    setenv("KORVANE_PORTS", ports.c_str(), 1);

    Form& form = bench.start();
    REQUIRE(form.portState().ComPort == 1);
    const std::string open = "Com 1 open (" + port.device + ")";
    CHECK(bench.view.status == open);
    CHECK(bench.view.tone == StatusTone::Normal);

    // What an earlier failure left is replaced once the same port is chosen again.
    bench.view.setStatus("stale", StatusTone::Alert);
    // Choice 0 is port 1 again. The test waits until the exchange that opens the port is done
    // before reading the status.
    form.MnuCom_Click(0);
    REQUIRE(bench.view.pumpUntil([&] { return !form.exchangeRunning(); }));
    CHECK(bench.view.status == open);
    CHECK(bench.view.tone == StatusTone::Normal);
}

// An adapter pulled while nothing runs is told at once, not at the next click: the link thread
// looks at its port between exchanges. Bytes that came meanwhile stay for the next exchange.
TEST_CASE("a port lost while nothing runs is told at once") {
    // The same ten-port list as above, with the pty as port 1.
    PortOne port;
    REQUIRE_FALSE(port.device.empty());
    FormBench bench;
    std::string ports = port.device;
    for (int n = 2; n <= 10; ++n)
        ports += ":" + (bench.dir.path() / ("no-port-" + std::to_string(n))).string();
    setenv("KORVANE_PORTS", ports.c_str(), 1);
    // The link thread looks at its port every 20 ms. The 150 ms pump below therefore spans several
    // looks.
    bench.setup.timing.portLook = std::chrono::milliseconds(20);
    std::string heard;
    // The backup job reads one reply. It shows whether the bytes that came before the click are
    // still there.
    bench.setup.jobs.fullBackup = [&heard](Transfer& t) {
        return t.line.ReadReply(heard) ? Outcome::Success : Outcome::Failed;
    };

    Form& form = bench.start();
    REQUIRE(bench.view.status == "Com 1 open (" + port.device + ")");
    // A line that arrives while the window is idle, across several looks, is still there.
    REQUIRE(::write(port.master, "early\r", 6) == 6);
    bench.view.pumpFor(std::chrono::milliseconds(150));
    form.CmdBackUp_Click();
    bench.waitForEnd();
    CHECK(heard == "early");

    ::close(port.master);
    port.master = -1;
    // Up to five seconds for a look to notice the loss and show port 1 as lost, with nothing
    // clicked.
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.status == formtexts::comLost(1); },
                                 std::chrono::seconds(5)));
    CHECK(bench.view.tone == StatusTone::Alert);
    CHECK_FALSE(form.exchangeRunning());
    // Told once: the next looks find no port and say nothing more.
    const std::size_t shown = bench.view.statuses.size();
    bench.view.pumpFor(std::chrono::milliseconds(100));
    CHECK(bench.view.statuses.size() == shown);
}

// After a stopped run the next one waits 10.5 s for the line to go quiet; the overwrite or
// restore question comes first, so the user is not kept waiting for it, and the wait follows
// the answer (nothing is sent before either). The real transfers on a pseudo-terminal.
TEST_CASE("after a stopped run the overwrite and restore questions come before the quiet wait") {
    // These cases run the real transfers on a pseudo-terminal, with a note left from a stopped
    // run. They check that the question comes before the quiet wait and that nothing is sent.
    struct Case {
        const char* name;
        bool restore;
        bool ok;
    };
    const Case cases[] = {
        {"backup over 1.KVX, OK", false, true},
        {"backup over 1.KVX, Cancel", false, false},
        {"Full restore, OK", true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        PortOne port;
        REQUIRE_FALSE(port.device.empty());
        FormBench bench;
        // The notes of this test's runs in a folder of its own.
        const fs::path runtime = bench.dir.path() / "run";
        fs::create_directory(runtime);
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        const std::string kept = before ? before : "";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string ports = port.device;
        for (int n = 2; n <= 10; ++n)
            ports += ":" + (bench.dir.path() / ("no-port-" + std::to_string(n))).string();
        setenv("KORVANE_PORTS", ports.c_str(), 1);
        // All nine sections are present, so a backup has 1.KVX to overwrite and a restore finds
        // its files.
        for (int n = 1; n <= 9; ++n)
            bench.writeFile(bench.dir.path() / (std::to_string(n) + ".KVX"), "line\r\n");

        Form& form = bench.start();
        REQUIRE(form.portState().ComPort == 1);
        // The run before was stopped with a command out.
        LineNote(port.device).leave();
        REQUIRE(LineNote(port.device).present());
        const std::string waiting(texts::kWaitingForQuiet);
        // True once any status shown so far, not only the current one, was the waiting-for-quiet
        // text.
        const auto waited = [&] {
            return std::find(bench.view.statuses.begin(), bench.view.statuses.end(), waiting) !=
                   bench.view.statuses.end();
        };

        if (c.restore)
            form.CmdRestore_Click();
        else
            form.CmdBackUp_Click();
        // The question at once, well within the wait it would otherwise follow.
        REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; },
                                     std::chrono::seconds(5)));
        CHECK(bench.view.openQuestion()->question.kind ==
              (c.restore ? QuestionKind::Restore : QuestionKind::Overwrite));
        // No wait has been shown yet when the question is already up.
        CHECK_FALSE(waited());

        FakeView::answer(*bench.view.openQuestion(), c.ok);
        if (c.ok) {
            // Then the wait, which a stop ends (OK to the Stop question of a Full restore).
            REQUIRE(bench.view.pumpUntil(waited, std::chrono::seconds(5)));
            // From here on, every box opened is answered OK. A Full restore's Stop question
            // therefore stops it. A backup's Stop asks nothing.
            bench.view.onAsk = [](FakeView::Asked& asked) { FakeView::answer(asked, true); };
            form.CmdStop_Click();
        }
        bench.waitForEnd();
        // OK leads into the wait, which the stop ends with Cancelled. Cancel ends before any wait,
        // with Declined.
        CHECK(bench.view.ended.back() == (c.ok ? Outcome::Cancelled : Outcome::Declined));
        CHECK(waited() == c.ok);
        // Nothing reached the line.
        char byte = 0;
        // The master is made non-blocking, so a read with nothing written fails at once instead of
        // hanging.
        const int flags = ::fcntl(port.master, F_GETFL);
        ::fcntl(port.master, F_SETFL, flags | O_NONBLOCK);
        CHECK(::read(port.master, &byte, 1) < 0);
        // The form goes before the environment variable is put back, so nothing running still
        // relies on the test's folder.
        bench.form.reset();
        if (before)
            setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
}
#endif

// A folder clicked in the list becomes the backup folder, though the list has its parent open. New
// Folder must be made inside the clicked folder, not in the list's open one.
TEST_CASE("New Folder is made inside the backup folder the line under the list shows") {
    FormBench bench;
    Form& form = bench.start();
    const fs::path sub = bench.dir.path() / "sub";
    fs::create_directory(sub);
    // Clears what the start-up said about the ports, so only New Folder's messages are counted.
    bench.view.messages.clear();  // the start-up's, about the ports
    // A click on "sub" in the list: it is the backup folder, though the list has its parent
    // open.
    form.DirBackup_Change(sub);
    // The click returns the path it made.
    CHECK(form.CmdNewDir_Click("2027") == sub / "2027");
    CHECK(fs::is_directory(sub / "2027"));
    CHECK_FALSE(fs::exists(bench.dir.path() / "2027"));
    CHECK(bench.view.messages.empty());

    // Nothing made: the form says why, and nothing changes.
    CHECK(form.CmdNewDir_Click("2027").empty());
    CHECK(form.CmdNewDir_Click("").empty());
    CHECK(bench.view.messages ==
          std::vector<std::string>{formtexts::kCreateFolderFailed, formtexts::kEnterFolderName});
    CHECK(form.backupFolder() == sub);
}

namespace {

// A clock the test moves by hand.
struct HandClock {
    // Starts at the clock's zero point and moves only by pass().
    std::chrono::steady_clock::time_point now{};
    // The returned clock reads `now` through `this`, so the HandClock must outlive whatever holds
    // the clock.
    ProgressCount::Clock clock() {
        return [this] { return now; };
    }
    void pass(std::chrono::milliseconds d) { now += d; }
};

// A progress event that carries how long the controller is expected to wait, in milliseconds.
RunEvent waiting(Step step, int which, int of, int leftMs) {
    return events::progress(step, which, of, std::chrono::milliseconds(leftMs));
}
// A recipe's progress event that also names the parameter being asked.
RunEvent parameterAt(int recipe, int of, int parameter) {
    RunEvent e = events::progress(Step::Parameter, recipe, of);
    e.parameter = parameter;
    return e;
}
// A comparison's progress event, out of nine with a 5000 ms wait. The `comparing` flag changes the
// words to "Comparing" and "Compared".
RunEvent compared(Step step, int which) {
    RunEvent e = waiting(step, which, 9, 5000);
    e.comparing = true;
    return e;
}

}  // namespace

// Each row moves the hand clock first, then asks for the text. In the first case, section 1 with a
// 5000 ms wait gives 9 × 5 s = 45 s, and 2 s later 43 s. Once a section has taken 6 s, the pace is
// 6 s a section: 8 sections to come give 48 s, and at section 9 one section gives 6 s.
TEST_CASE("progress shows its count and the time left, the shared words in front") {
    using namespace std::chrono_literals;
    // Each row: the time that passes before the event, the event, the text shown.
    struct Row {
        std::chrono::milliseconds before;
        RunEvent event;
        std::string shown;
        // Set for a parameter row, which continues the recipe's line rather than starting a new
        // one.
        bool continues = false;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    // In the restore case, 7 sections remain (3 to 9) at 2005 ms each, which is 14035 ms and shows
    // as 15 s because seconds round up. In the recipe case, recipe 4 took 2 s, so six recipes to
    // come give 12 s, and 1 s later 11 s.
    const std::vector<Case> cases = {
        {"a backup: the controller's pause for each section until one has come, then the "
         "sections' own pace",
         {{0ms, waiting(Step::Receiving, 1, 9, 5000),
           "Receiving data 1 of 9 \u2026 about 45 s left"},
          // Two seconds into the first section: its wait is that much shorter.
          {2s, waiting(Step::Receiving, 1, 9, 5000),
           "Receiving data 1 of 9 \u2026 about 43 s left"},
          {4s, waiting(Step::Received, 1, 9, 0), "Received data 1 of 9"},
          // One section took 6 s: eight to come take 48 s.
          {0ms, waiting(Step::Receiving, 2, 9, 5000),
           "Receiving data 2 of 9 \u2026 about 48 s left"},
          {6s, waiting(Step::Receiving, 3, 9, 5000),
           "Receiving data 3 of 9 \u2026 about 42 s left"},
          // The last section, 6 s a section: about 6 s.
          {36s, waiting(Step::Receiving, 9, 9, 5000),
           "Receiving data 9 of 9 \u2026 about 6 s left"}}},
        {"a fast pass made again at the default pace starts the clock afresh",
         {{0ms, waiting(Step::Receiving, 1, 9, 100), "Receiving data 1 of 9"},
          {1s, waiting(Step::Receiving, 2, 9, 100), "Receiving data 2 of 9 \u2026 about 8 s left"},
          {1s, waiting(Step::Receiving, 1, 9, 5000),
           "Receiving data 1 of 9 \u2026 about 45 s left"}}},
        {"a restore: the closing wait and the waits before each CR",
         {{0ms, waiting(Step::Sending, 3, 9, 2005), "Sending data 3 of 9 \u2026 about 15 s left"},
          {0ms, waiting(Step::Sent, 3, 9, 0), "Sent data 3 of 9"}}},
        {"recipes: no wait known before a recipe has come; the parameter being asked",
         {{0ms, events::progress(Step::Recipe, 4, 10), "Recipe 4 of 10"},
          {500ms, parameterAt(4, 10, 12), "Recipe 4 of 10 (parameter 12)", true},
          // Recipe 4 took 2 s: six to come, 12 s.
          {1500ms, events::progress(Step::Recipe, 5, 10), "Recipe 5 of 10 \u2026 about 12 s left"},
          {1s, parameterAt(5, 10, 2), "Recipe 5 of 10 (parameter 2) \u2026 about 11 s left",
           true}}},
        {"a recipe named by its file, and a recipe of a comparison, have no count",
         {{0ms, events::recipeProgress("7"), "Recipe 7"},
          {0ms, events::progress(Step::Recipe, 7), "Recipe 7"}}},
        {"a comparison says it compares",
         {{0ms, compared(Step::Receiving, 3), "Comparing section 3 of 9 \u2026 about 35 s left"},
          {1s, compared(Step::Received, 3), "Compared section 3 of 9"}}},
        {"steps without a count keep their words",
         {{0ms, events::progress(Step::Finished), "Finished"},
          {0ms, events::progress(Step::WaitingForQuiet), std::string(texts::kWaitingForQuiet)},
          {0ms, events::progress(Step::Quiet), ""}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        HandClock hand;
        // The hand clock stands in for the steady clock, so each row's elapsed time is exact.
        RunStatus run({}, hand.clock());
        for (const Row& row : c.rows) {
            hand.pass(row.before);
            const ShownStatus shown = run.shown(row.event);
            CHECK(shown.text == row.shown);
            CHECK(shown.continues == row.continues);
            // Every progress row, with or without a count, keeps the ordinary tone.
            CHECK(shown.tone == StatusTone::Normal);
        }
    }
}

// Under 1000 ms nothing is said. Seconds round up, so 1001 ms reads as 2 s. From 120000 ms on the
// time is given in minutes, rounded to the nearest: 149999 ms is 2 min and 150000 ms is 3 min.
TEST_CASE("the time left reads in seconds, then in minutes, and says nothing under a second") {
    using std::chrono::milliseconds;
    const std::vector<std::pair<milliseconds, std::string>> cases = {
        {milliseconds(0), ""},
        {milliseconds(999), ""},
        {milliseconds(1000), "about 1 s left"},
        {milliseconds(1001), "about 2 s left"},
        {milliseconds(119000), "about 119 s left"},
        {milliseconds(120000), "about 2 min left"},
        {milliseconds(149999), "about 2 min left"},
        {milliseconds(150000), "about 3 min left"},
        {milliseconds(3600000), "about 60 min left"},
    };
    for (const auto& [left, words] : cases) {
        CAPTURE(left.count());
        CHECK(ProgressCount::timeLeft(left) == words);
    }
}

TEST_CASE("a recipe's next parameter keeps the dots shown behind the recipe") {
    // The three flags are a handshake between the test and the link thread. They hold the job at
    // each point while the timer ticks are checked.
    std::atomic<bool> next{false}, release{false}, shownNext{false};
    FormBench bench;
    bench.setup.jobs.recipeBackup = [&](Transfer& t, int) {
        t.view.report(events::progress(Step::Recipe, 4, 10));
        t.view.setDots(true);
        while (!next)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        t.view.report(parameterAt(4, 10, 2));
        shownNext = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        t.view.report(events::progress(Step::Recipe, 5, 10));
        t.view.setDots(false);
        t.view.report(events::end(Ending::BackupComplete, Outcome::Success));
        return Outcome::Success;
    };
    Form& form = bench.start();
    form.OptionRecipe_Click();
    // Enters 10 in the recipe-number panel and starts the recipe backup.
    form.CmdOK_Click("10");
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.dotsRunning; }));
    // Each tick adds a dot behind the recipe's line, two ticks giving "..".
    form.Timer1_Timer();
    form.Timer1_Timer();
    CHECK(bench.view.status == "Recipe 4 of 10..");
    next = true;
    // Waits until the parameter's line has replaced the recipe's, so the check below reads that
    // line and not the older one.
    REQUIRE(
        bench.view.pumpUntil([&] { return shownNext && bench.view.status != "Recipe 4 of 10.."; }));
    // The parameter line continues the recipe, so the two dots already shown are kept behind it.
    CHECK(bench.view.status == "Recipe 4 of 10 (parameter 2)..");
    form.Timer1_Timer();
    CHECK(bench.view.status == "Recipe 4 of 10 (parameter 2)...");
    release = true;
    bench.waitForEnd();
    // A new recipe starts without dots; the end is the end's words alone.
    const auto fifth = std::find_if(bench.view.statuses.begin(), bench.view.statuses.end(),
                                    [](const std::string& s) { return s.starts_with("Recipe 5"); });
    REQUIRE(fifth != bench.view.statuses.end());
    CHECK(fifth->starts_with("Recipe 5 of 10"));
    CHECK(fifth->find("..") == std::string::npos);
    CHECK(bench.view.status == std::string(texts::kBackupComplete));
}

// RunStatus is used directly. Each ending, with its kept note and what came before, must get the
// matching conclusion in front of the run's words.
TEST_CASE("a backup that did not finish says first what it comes to, then the run's words") {
    struct Case {
        const char* name;
        Ending ending;
        Previous previous;
        bool recipes;
        std::string conclusion;  // empty: none, the run's words alone
    };
    const std::vector<Case> cases = {
        {"stopped, a set before it", Ending::Stopped, Previous::Unchanged, false,
         "Backup stopped - previous backup unchanged - "},
        {"cut, no set before it", Ending::IncompleteBackup, Previous::NoneWritten, false,
         "Backup incomplete - no backup written - "},
        {"recipes stopped", Ending::Stopped, Previous::Unchanged, true,
         "Recipe backup stopped - Recipes.KVX unchanged - "},
        {"recipes failed, no file before", Ending::Failure, Previous::NoneWritten, true,
         "Recipe backup incomplete - no recipe file written - "},
        {"a restore stopped says nothing of a previous backup", Ending::Stopped, Previous::Unknown,
         false, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A stop gives Cancelled. Everything else here gives Failed.
        RunEvent end = events::end(
            c.ending, c.ending == Ending::Stopped ? Outcome::Cancelled : Outcome::Failed);
        // The recipe failure case is built from a write failure, so its words come from that
        // cause.
        if (c.ending == Ending::Failure)
            end = events::endWith(events::failure(Cause::RecipeFileWriteFailed), Outcome::Failed);
        // All cases share the note "what came is kept". Only the previous state and the recipe
        // flag differ between them.
        end = events::withKept(end, {"what came is kept", {}, c.previous, c.recipes});
        RunStatus run({});
        const ShownStatus shown = run.shown(end);
        // For example, a backup stopped with a set before it reads "Backup stopped - previous
        // backup unchanged - ", then the stop's words, then the note. The restore case has no
        // conclusion at all.
        CHECK(shown.text == c.conclusion + texts::words(end) + " - what came is kept");
        CHECK(shown.tone == StatusTone::Alert);
    }
}

TEST_CASE("a backup that replaced a set says, behind its folder, where the old one went") {
    for (const bool replaced : {true, false}) {
        CAPTURE(replaced);
        FormBench bench;
        // Where the replaced set was moved, inside the backup folder's History folder.
        const fs::path version = bench.dir.path() / "History" / "2026-12-17 140109";
        bench.setup.jobs.fullBackup = [&](Transfer& t) {
            RunEvent done = finish(Ending::SuccessfulBackup);
            done.where = t.folder;
            if (replaced)
                done.previousKept = version;
            t.view.report(done);
            return Outcome::Success;
        };
        Form& form = bench.start();
        form.CmdBackUp_Click();
        bench.waitForEnd();
        const std::string success = "Successful backup - " + utf8FromPath(bench.dir.path());
        // The kept set is named relative to the backup folder, with a forward slash. It is added
        // only when the job reported a previous set.
        CHECK(bench.view.status ==
              (replaced ? success + " - previous set kept in History/2026-12-17 140109" : success));
        CHECK(bench.view.tone == StatusTone::Normal);
    }
}
