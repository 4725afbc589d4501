// What the window tells the technician through a fake view: the final status of a transfer
// with its cause first, the folder it used, the missing file or read-only folder named, the
// status line's colour and what clears it, the Stop button and Esc, the focus on the
// recipe-number box, the current backup folder line and the mix log's ".txt".
#include "FileNames.h"
#include "FormBench.h"
#include "FormTexts.h"
#include "LineNote.h"
#include "RunStatus.h"
#include "Texts.h"
#include "Utf8Text.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// One thing a scripted transfer shows.
struct Shown {
    std::string status;
    std::string note;    // with `final`: the note on what the run left on disk
    bool final = false;  // a final status with its note

    Shown(std::string text) : status(std::move(text)) {}
    Shown(std::string text, std::string withNote, bool isFinal)
        : status(std::move(text)), note(std::move(withNote)), final(isFinal) {}
};

// A transfer that reads the backup folder, shows `steps` and ends with `outcome`.
TransferJob showing(std::vector<Shown> steps, Outcome outcome) {
    return [steps = std::move(steps), outcome](Transfer& t) {
        t.view.backupFolder();
        for (const Shown& s : steps) {
            if (s.final)
                t.view.setFinalStatus(s.status, s.note);
            else
                t.view.setStatus(s.status);
        }
        return outcome;
    };
}

std::string str(std::string_view text) {
    return std::string(text);
}

const std::string kKeptNote = "nothing received was kept; no backup set was written";

}  // namespace

TEST_CASE("the final status of a transfer that failed keeps its cause first") {
    enum class Button { BackUp, Restore };
    struct Case {
        const char* name;
        Button button;
        std::vector<Shown> steps;
        Outcome outcome;
        std::string shown;  // with "<dir>" for the backup folder
        StatusTone tone;
    };
    const std::vector<Case> cases = {
        {"a backup the controller refused",
         Button::BackUp,
         {{"Receiving data 1"},
          {str(texts::kWrongMode)},
          {str(texts::kIncompleteBackup), kKeptNote, true}},
         Outcome::Failed,
         "Error - check Korvane is in correct mode - Incomplete backup - " + kKeptNote,
         StatusTone::Alert},
        {"a backup that met silence",
         Button::BackUp,
         {{"Receiving data 3"},
          {str(texts::kNoResponse)},
          {str(texts::kIncompleteBackup), "", true}},
         Outcome::Failed,
         "Error - no response - Incomplete backup",
         StatusTone::Alert},
        {"a restore the controller answered oddly",
         Button::Restore,
         {{"Sending data 1"},
          {"Unusual response - Section 1: ?10"},
          {str(texts::kIncompleteRestore)}},
         Outcome::Failed,
         "Unusual response - Section 1: ?10 - Error - Incomplete restore",
         StatusTone::Alert},
        // An error the run went on from is not the cause of the end.
        {"progress after an error",
         Button::BackUp,
         {{str(texts::kNoResponse)},
          {"Receiving data 4"},
          {str(texts::kIncompleteBackup), kKeptNote, true}},
         Outcome::Failed,
         "Incomplete backup - " + kKeptNote,
         StatusTone::Alert},
        {"stopped by the user",
         Button::BackUp,
         {{"Receiving data 2"}, {str(texts::kStopped), kKeptNote, true}},
         Outcome::Cancelled,
         "Transfer stopped by user - " + kKeptNote,
         StatusTone::Alert},
        {"a successful backup names its folder",
         Button::BackUp,
         {{"Received data 9"}, {str(texts::kSuccessfulBackup)}},
         Outcome::Success,
         "Successful backup - <dir>",
         StatusTone::Normal},
        {"a successful restore names its folder",
         Button::Restore,
         {{"Sent data 9"}, {str(texts::kSuccessfulRestore)}},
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
        CHECK(bench.view.status == expected);
        CHECK(bench.view.tone == c.tone);
        // Every text the run showed last is still there, word for word.
        if (!c.steps.empty())
            CHECK(bench.view.status.find(c.steps.back().status) != std::string::npos);
    }
}

TEST_CASE("the success status names the folder the run used, not one chosen during it") {
    FormBench bench;
    std::atomic<bool> moved{false};
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        t.view.backupFolder();
        while (!moved)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t.view.backupFolder();  // a later look does not change the run's folder
        t.view.setStatus(std::string(texts::kSuccessfulBackup));
        return Outcome::Success;
    };
    Form& form = bench.start();
    form.CmdBackUp_Click();
    bench.view.pumpFor(std::chrono::milliseconds(20));
    form.DirBackup_Change(bench.dir.path() / "other");
    moved = true;
    bench.waitForEnd();
    CHECK(bench.view.status == "Successful backup - " + utf8FromPath(bench.dir.path()));
    CHECK(bench.view.texts.at(Control::LblBackupFolder) ==
          "Backup folder: " + utf8FromPath(bench.dir.path() / "other"));
}

TEST_CASE("not found names the first missing file; the folder error names a read-only folder") {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // what the folder holds
        std::string_view status;
        std::string missing;  // the file named, empty: none
    };
    const std::vector<Case> cases = {
        {"section 3 missing",
         {"1.KVX", "2.KVX", "4.KVX", "5.KVX", "6.KVX", "7.KVX", "8.KVX", "9.KVX"},
         texts::kBackupFilesNotFound,
         "3.KVX"},
        {"no section at all", {}, texts::kBackupFilesNotFound, "1.KVX"},
        {"the recipe file missing", {"1.KVX"}, texts::kRecipeFileNotFound, "Recipes.KVX"},
        // All there, yet refused (unreadable on the controller's terms): nothing to name.
        {"nothing missing",
         {"1.KVX", "2.KVX", "3.KVX", "4.KVX", "5.KVX", "6.KVX", "7.KVX", "8.KVX", "9.KVX"},
         texts::kBackupFilesNotFound,
         ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        for (const std::string& f : c.files)
            bench.writeFile(bench.dir.path() / f, "x\r\n");
        bench.setup.jobs.fullRestore = showing({{std::string(c.status)}}, Outcome::NotStarted);
        bench.start().CmdRestore_Click();
        bench.waitForEnd();
        const std::string plain(c.status);
        CHECK(bench.view.status ==
              (c.missing.empty()
                   ? plain
                   : plain + " - missing: " + utf8FromPath(bench.dir.path() / c.missing)));
        CHECK(bench.view.tone == StatusTone::Alert);
    }

#ifndef _WIN32
    SUBCASE("a read-only folder") {
        FormBench bench;
        const fs::path folder = bench.dir.path() / "locked";
        fs::create_directory(folder);
        bench.setup.jobs.fullBackup =
            showing({{std::string(texts::kInvalidDirectory)}}, Outcome::NotStarted);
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
    SUBCASE("a writable folder keeps the plain folder error") {
        FormBench bench;
        bench.setup.jobs.fullBackup =
            showing({{std::string(texts::kInvalidDirectory)}}, Outcome::NotStarted);
        bench.start().CmdBackUp_Click();
        bench.waitForEnd();
        CHECK(bench.view.status == std::string(texts::kInvalidDirectory));
    }
#endif
}

TEST_CASE("the status line's colour: ordinary for progress and success, red for the rest") {
    struct Case {
        std::string text;
        StatusTone tone;
    };
    const std::vector<Case> cases = {
        {"", StatusTone::Normal},
        {"Receiving data 1...", StatusTone::Normal},
        {"Sent data 9", StatusTone::Normal},
        {"Recipe 12..", StatusTone::Normal},
        {"Successful backup - /home/tech/site", StatusTone::Normal},
        {"Backup complete", StatusTone::Normal},
        {"Mix log captured", StatusTone::Normal},
        {"Com 1 open (/dev/ttyUSB0)", StatusTone::Normal},
        {"Com 10 open", StatusTone::Normal},
        {"Backup cancelled", StatusTone::Normal},
        {"Recipe Backup Cancelled", StatusTone::Normal},
        {"Error - no response", StatusTone::Alert},
        {"Incomplete backup - nothing received was kept", StatusTone::Alert},
        {"Unusual response - Section 1: ?10", StatusTone::Alert},
        {"Transfer stopped by user", StatusTone::Alert},
        {"Com 1 could not be opened", StatusTone::Alert},
        {"Com 1 connection lost - check the cable, then choose the port again", StatusTone::Alert},
        {"Com 1 opener", StatusTone::Alert},
        {"Invalid directory name - please check", StatusTone::Alert},
        {"Controller and backup differ in 2 sections", StatusTone::Alert},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(statusTone(c.text) == c.tone);
    }
}

TEST_CASE("an error a transfer left goes when the folder or the mode changes, nothing else") {
    enum class Change { Folder, Full, Recipes };
    for (const Change change : {Change::Folder, Change::Full, Change::Recipes}) {
        CAPTURE(static_cast<int>(change));
        FormBench bench;
        bench.setup.jobs.fullBackup =
            showing({{str(texts::kNoResponse)}, {str(texts::kIncompleteBackup), "", true}},
                    Outcome::Failed);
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

    SUBCASE("a success stays") {
        FormBench bench;
        bench.setup.jobs.fullBackup = showing({{str(texts::kSuccessfulBackup)}}, Outcome::Success);
        Form& form = bench.start();
        form.CmdBackUp_Click();
        bench.waitForEnd();
        form.DirBackup_Change(bench.dir.path() / "sub");
        form.OptionRecipe_Click();
        CHECK(bench.view.status == "Successful backup - " + utf8FromPath(bench.dir.path()));
    }
    SUBCASE("an error shown while a transfer runs stays through a change") {
        HeldJob held;
        FormBench bench;
        bench.setup.jobs.fullBackup = held.job(str(texts::kNoResponse));
        Form& form = bench.start();
        form.CmdBackUp_Click();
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
    bench.setup.jobs.fullBackup = held.job("Receiving data 2");
    Form& form = bench.start();
    CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
    form.CmdStop_Click();  // nothing to stop: nothing happens
    CHECK(bench.view.ended.empty());

    for (const bool byEscape : {false, true}) {
        CAPTURE(byEscape);
        form.CmdBackUp_Click();
        CHECK(bench.view.enabled.at(Control::CmdStop));
        REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
        if (byEscape)
            form.Form_Escape();
        else
            form.CmdStop_Click();
        CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
        bench.waitForEnd(byEscape ? 2 : 1);
        CHECK(held.sawCancel);
        CHECK(bench.view.ended.back() == Outcome::Cancelled);
        CHECK(bench.view.asked.empty());  // a backup is stopped without asking
        CHECK_FALSE(bench.view.enabled.at(Control::CmdStop));
        CHECK(bench.view.enabled.at(Control::CmdBackUp));
    }
}

TEST_CASE("Stop during a Full restore asks first") {
    struct Case {
        const char* name;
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
        bench.setup.jobs.fullRestore = held.job("Sending data 4");
        Form& form = bench.start();
        form.CmdRestore_Click();
        REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
        form.CmdStop_Click();
        FakeView::Asked* asked = bench.view.openQuestion();
        REQUIRE(asked != nullptr);
        CHECK(asked->question.kind == QuestionKind::Stop);
        CHECK(asked->question.icon == BoxIcon::Question);
        CHECK(asked->question.text == formtexts::kStopRestoreNowQuestion);
        form.CmdStop_Click();  // pressed again while it is up: no second question
        CHECK(bench.view.asked.size() == 1);
        if (c.answer) {
            FakeView::answer(*asked, *c.answer);
            bench.view.pumpFor(std::chrono::milliseconds(30));
        }
        if (!c.stopped)
            held.release = true;
        bench.waitForEnd();
        CHECK(held.sawCancel == c.stopped);
        CHECK(bench.view.ended.back() == (c.stopped ? Outcome::Cancelled : Outcome::Success));
        CHECK(bench.view.openQuestion() == nullptr);
        CHECK(bench.view.asked[0].withdrawn == !c.answer.has_value());
    }
}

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

TEST_CASE("the line under the folder list shows the current backup folder") {
    FormBench bench;
    Form& form = bench.build();
    CHECK(bench.view.texts.at(Control::LblBackupFolder) ==
          "Backup folder: " + utf8FromPath(bench.dir.path()));
    const fs::path other = bench.dir.path() / pathFromUtf8("Caf\xC3\xA9");
    form.DirBackup_Change(other);
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(other));
    CHECK(form.backupFolder() == other);
}

TEST_CASE(
    "the mix log: a name chosen without an extension gets \".txt\", unless a file of that "
    "name is there") {
    struct Case {
        std::string chosen;  // relative to the test folder; empty: Cancel
        bool exists;         // a file of the chosen name is there already
        std::string used;
    };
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
        bench.view.saveAnswer = c.chosen.empty() ? fs::path() : bench.dir.path() / c.chosen;
        bench.start().CmdMixLog_Click();
        bench.waitForEnd();
        CHECK(given == (c.used.empty() ? fs::path() : bench.dir.path() / c.used));
        if (!c.used.empty())
            CHECK(bench.view.texts.at(Control::LblMixLogFile) ==
                  utf8FromPath(bench.dir.path() / c.used));
    }
}

#ifndef _WIN32
// A pseudo-terminal for port 1, so that the start-up finds and opens a port.
struct PortOne {
    int master = -1;
    std::string device;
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

TEST_CASE("the status line names the port opened at start-up and after a choice") {
    PortOne port;
    REQUIRE_FALSE(port.device.empty());
    FormBench bench;
    // FormBench points the ten ports at paths with nothing behind them; port 1 is the pty.
    std::string ports = port.device;
    for (int n = 2; n <= 10; ++n)
        ports += ":" + (bench.dir.path() / ("no-port-" + std::to_string(n))).string();
    setenv("KORVANE_PORTS", ports.c_str(), 1);

    Form& form = bench.start();
    REQUIRE(form.portState().ComPort == 1);
    const std::string open = "Com 1 open (" + port.device + ")";
    CHECK(bench.view.status == open);
    CHECK(bench.view.tone == StatusTone::Normal);

    // What an earlier failure left is replaced once the same port is chosen again.
    bench.view.setStatus("stale", StatusTone::Alert);
    form.MnuCom_Click(0);
    REQUIRE(bench.view.pumpUntil([&] { return !form.exchangeRunning(); }));
    CHECK(bench.view.status == open);
    CHECK(bench.view.tone == StatusTone::Normal);
}

// An adapter pulled while nothing runs is told at once, not at the next click: the link thread
// looks at its port between exchanges. Bytes that came meanwhile stay for the next exchange.
TEST_CASE("a port lost while nothing runs is told at once") {
    PortOne port;
    REQUIRE_FALSE(port.device.empty());
    FormBench bench;
    std::string ports = port.device;
    for (int n = 2; n <= 10; ++n)
        ports += ":" + (bench.dir.path() / ("no-port-" + std::to_string(n))).string();
    setenv("KORVANE_PORTS", ports.c_str(), 1);
    bench.setup.timing.portLook = 20;
    std::string heard;
    bench.setup.jobs.fullBackup = [&heard](Transfer& t) {
        t.state.ReplyOk = t.line.ReadReply(heard);
        return Outcome::Success;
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
        for (int n = 1; n <= 9; ++n)
            bench.writeFile(bench.dir.path() / (std::to_string(n) + ".KVX"), "line\r\n");

        Form& form = bench.start();
        REQUIRE(form.portState().ComPort == 1);
        // The run before was stopped with a command out.
        LineNote(port.device).leave();
        REQUIRE(LineNote(port.device).present());
        const std::string waiting(texts::kWaitingForQuiet);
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
        CHECK_FALSE(waited());

        FakeView::answer(*bench.view.openQuestion(), c.ok);
        if (c.ok) {
            // Then the wait, which a stop ends (OK to the Stop question of a Full restore).
            REQUIRE(bench.view.pumpUntil(waited, std::chrono::seconds(5)));
            bench.view.onAsk = [](FakeView::Asked& asked) { FakeView::answer(asked, true); };
            form.CmdStop_Click();
        }
        bench.waitForEnd();
        CHECK(bench.view.ended.back() == (c.ok ? Outcome::Cancelled : Outcome::Declined));
        CHECK(waited() == c.ok);
        // Nothing reached the line.
        char byte = 0;
        const int flags = ::fcntl(port.master, F_GETFL);
        ::fcntl(port.master, F_SETFL, flags | O_NONBLOCK);
        CHECK(::read(port.master, &byte, 1) < 0);
        bench.form.reset();
        if (before)
            setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
}
#endif

TEST_CASE("New Folder is made inside the backup folder the line under the list shows") {
    FormBench bench;
    Form& form = bench.start();
    const fs::path sub = bench.dir.path() / "sub";
    fs::create_directory(sub);
    bench.view.messages.clear();  // the start-up's, about the ports
    // A click on "sub" in the list: it is the backup folder, though the list has its parent
    // open.
    form.DirBackup_Change(sub);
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
