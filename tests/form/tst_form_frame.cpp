// The main window's form through a fake view: start-up, the mode panels, the interlock while
// a transfer runs, the status line and its dots, the recipe-number panel, the mix log's file,
// Help and the Options menu.
#include "form/FormTexts.h"
#include "pc/IniFile.h"
#include "pc/Utf8Text.h"
#include "port/PortChoice.h"
#include "protocol/FullBackup.h"
#include "report/Texts.h"
#include "tests/form/FormBench.h"
#include "tests/support/ScriptedLine.h"

#include <doctest/doctest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The controls that start an exchange: disabled while one runs, enabled once it has ended.
constexpr Control kExchangeControls[] = {Control::CmdBackUp, Control::CmdRestore, Control::CmdOK,
                                         Control::CmdMixLog, Control::MnuCompare};

// With idle true each exchange control must be enabled; with false each must be disabled and every
// port menu item too, while an idle port menu is left unchecked.
void checkInterlock(FakeView& view, bool idle) {
    for (Control c : kExchangeControls) {
        CAPTURE(controlName(c));
        CHECK(view.enabled.at(c) == idle);
    }
    if (!idle) {
        for (const PortMenuItem& item : view.portMenu)
            CHECK_FALSE(item.enabled);
    }
}

}  // namespace

TEST_CASE(
    "start-up: nothing runs before the first paint; the port found is checked, or with none "
    "the message comes after the interlock is lifted") {
    FormBench bench;
    // build() runs Form_Load but no paint, so start-up has not begun: the controls stay locked and
    // exchangeRunning() reports true.
    Form& form = bench.build();
    checkInterlock(bench.view, false);
    CHECK(bench.view.messages.empty());
    CHECK(form.exchangeRunning());

    // The first paint starts the port probe; the test pumps the view's posted calls until start-up
    // has reported once.
    form.WindowPainted();
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.startUps == 1; }));
    checkInterlock(bench.view, true);
    // No port opens here, except under Wine, where COM ports without a mapping of ours may
    // reach the machine's own serial devices.
    const int found = form.portState().PortCount;
#ifndef _WIN32
    // Off Windows the bench points every port at an empty path in its folder, so none can be
    // found.
    CHECK(found == 0);
#endif
    // The no-port message appears only when the count is zero, after the interlock has been lifted
    // as checked above.
    CHECK(bench.view.messages ==
          (found ? std::vector<std::string>{} : std::vector<std::string>{formtexts::kNoComPort}));
    for (std::size_t i = 0; i < bench.view.portMenu.size(); ++i) {
        // rfind with position 0 is a prefix test: each item's caption must begin with its port's
        // text, items numbered from 1.
        CHECK(bench.view.portMenu[i].caption.rfind(formtexts::comItem(int(i) + 1), 0) == 0);
        // An item is checked only when a port was found and it is the chosen one.
        CHECK(bench.view.portMenu[i].checked == (found && form.portState().ComPort == int(i) + 1));
    }
    // A second paint probes nothing again.
    form.WindowPainted();
    // Pumps for 100 ms so that a second probe, if one were started, would have time to report.
    bench.view.pumpFor(std::chrono::milliseconds(100));
    CHECK(bench.view.startUps == 1);
}

TEST_CASE("mode options and the Back-Up click show their panel") {
    struct Case {
        const char* name;
        // Pointers to Form's click handlers, called in order on a fresh bench for each case.
        std::vector<void (Form::*)()> clicks;
        Control panel;
        bool recipes;
    };
    const Case cases[] = {
        {"Recipes", {&Form::OptionRecipe_Click}, Control::FrameRecipeInfo, true},
        {"Recipes, then Full",
         {&Form::OptionRecipe_Click, &Form::OptionFull_Click},
         Control::FrameFullInfo,
         false},
        {"Back-Up in Recipes mode",
         {&Form::OptionRecipe_Click, &Form::CmdBackUp_Click},
         Control::FrameRecNum,
         true},
        {"the number panel, then Full",
         {&Form::OptionRecipe_Click, &Form::CmdBackUp_Click, &Form::OptionFull_Click},
         Control::FrameFullInfo,
         false},
        {"the number panel cancelled",
         {&Form::OptionRecipe_Click, &Form::CmdBackUp_Click, &Form::CmdCancel_Click},
         Control::FrameRecipeInfo,
         true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        Form& form = bench.start();
        for (auto click : c.clicks)
            (form.*click)();
        REQUIRE(bench.view.panel.has_value());
        CHECK(*bench.view.panel == c.panel);
        // recipeMode() follows the last mode option, even when a panel such as the number panel is
        // still on show.
        CHECK(form.recipeMode() == c.recipes);
        // Nothing was started, so everything is usable.
        checkInterlock(bench.view, true);
        CHECK_FALSE(form.transferRunning());
    }
}

TEST_CASE("the recipe-number panel: empty status and box when it opens, cancelled texts") {
    FormBench bench;
    Form& form = bench.start();
    form.OptionRecipe_Click();
    // Status and box are filled in first, so the checks below show that opening the panel clears
    // both.
    bench.view.setStatus("old", StatusTone::Alert);
    bench.view.texts[Control::TextNum] = "7";
    form.CmdBackUp_Click();
    CHECK(bench.view.status.empty());
    CHECK(bench.view.texts.at(Control::TextNum).empty());
    form.CmdCancel_Click();
    CHECK(bench.view.status == std::string(texts::kRecipeBackupCancelled));
    // Opened to compare, its Cancel says so.
    form.MnuCompare_Click();
    CHECK(*bench.view.panel == Control::FrameRecNum);
    form.CmdCancel_Click();
    CHECK(bench.view.status == formtexts::kCompareCancelled);
}

TEST_CASE("the recipe number: only a whole number from 1 to 199 starts the transfer") {
    struct Case {
        const char* typed;
        bool compare;
        // Zero means the job never ran; the jobs write these atomics on the link thread while the
        // test reads them on its own.
        int started;  // the highest recipe the job was given; 0: not started
        std::string_view message;
    };
    const Case cases[] = {
        {"", false, 0, texts::kInvalidRecipeNumber},
        {"abc", false, 0, texts::kInvalidRecipeNumber},
        {"0", false, 0, texts::kRecipeRange},
        {"200", false, 0, texts::kRecipeRange},
        {"1", false, 1, {}},
        {"199", false, 199, {}},
        {"12", true, 12, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.typed);
        CAPTURE(c.compare);
        FormBench bench;
        std::atomic<int> backedUp{0};
        std::atomic<int> compared{0};
        bench.setup.jobs.recipeBackup = [&](Transfer&, int max) {
            backedUp = max;
            return Outcome::Success;
        };
        bench.setup.jobs.compareRecipes = [&](Transfer&, int max) {
            compared = max;
            return Outcome::Success;
        };
        Form& form = bench.start();
        form.OptionRecipe_Click();
        if (c.compare)
            form.MnuCompare_Click();
        else
            form.CmdBackUp_Click();
        // The typed text goes straight to the OK handler, standing for the number box's contents.
        form.CmdOK_Click(c.typed);
        if (c.started == 0) {
            // A rejected number shows its message, leaves the number panel open and starts
            // nothing, so the user can type again.
            CHECK(bench.view.messages.back() == c.message);
            CHECK(*bench.view.panel == Control::FrameRecNum);  // the panel stays open
            CHECK_FALSE(form.transferRunning());
            continue;
        }
        // An accepted number closes the panel back to recipe info and locks the exchange controls
        // until the job ends.
        CHECK(*bench.view.panel == Control::FrameRecipeInfo);
        checkInterlock(bench.view, false);
        bench.waitForEnd();
        CHECK((c.compare ? compared.load() : backedUp.load()) == c.started);
        // Only the job for the chosen action ran; the other atomic stays at zero.
        CHECK((c.compare ? backedUp.load() : compared.load()) == 0);
        checkInterlock(bench.view, true);
    }
}

TEST_CASE(
    "while a transfer runs the controls that start an exchange are disabled, the status "
    "shows its texts with dots, and all comes back when it ends") {
    HeldJob held;
    FormBench bench;
    // The job reports step Receiving, 1 of 9, then holds until released, so the test can inspect
    // the window mid-transfer.
    bench.setup.jobs.fullBackup = held.job(events::progress(Step::Receiving, 1, 9));
    Form& form = bench.start();
    form.CmdBackUp_Click();
    CHECK(form.transferRunning());
    checkInterlock(bench.view, false);
    // The job sets the dots running on the link thread; pumping brings that call to the view.
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.dotsRunning; }));
    CHECK(bench.view.status == "Receiving data 1 of 9");
    CHECK(bench.view.dotInterval == std::chrono::milliseconds(20));
    CHECK(bench.view.tone == StatusTone::Normal);  // progress, not an error
    // Each timer tick adds one dot to the status, so two ticks turn "Receiving data 1 of 9" into
    // "...9..".
    form.Timer1_Timer();
    form.Timer1_Timer();
    CHECK(bench.view.status == "Receiving data 1 of 9..");
    CHECK(form.statusText() == "Receiving data 1 of 9..");

    // The mode options, Help and the folder stay usable meanwhile.
    form.OptionRecipe_Click();
    CHECK(*bench.view.panel == Control::FrameRecipeInfo);

    // Letting the held job go makes it report a successful backup end and return Success.
    held.release = true;
    bench.waitForEnd();
    CHECK(bench.view.ended == std::vector<Outcome>{Outcome::Success});
    CHECK(bench.view.status == "Successful backup");
    CHECK_FALSE(bench.view.dotsRunning);
    CHECK_FALSE(form.transferRunning());
    checkInterlock(bench.view, true);
    // The job ran once: the click and the pumping started no second run.
    CHECK(held.runs == 1);
}

TEST_CASE("a transfer that throws still ends, as a failure, and the window is usable again") {
    FormBench bench;
    bench.setup.jobs.fullRestore = [](Transfer& t) -> Outcome {
        // The job starts the dots and throws before it reports an end; the form must still close
        // the run itself.
        t.view.setDots(true);
        throw std::runtime_error("broken");
    };
    Form& form = bench.start();
    form.CmdRestore_Click();
    bench.waitForEnd();
    CHECK(bench.view.ended == std::vector<Outcome>{Outcome::Failed});
    CHECK_FALSE(bench.view.dotsRunning);  // the dots it left running are stopped
    checkInterlock(bench.view, true);
}

TEST_CASE("status bytes from the controller are shown as the system's 8-bit text") {
    FormBench bench;
    bench.setup.jobs.fullRestore = [](Transfer& t) {
        RunEvent unusual = events::failure(Cause::UnusualResponse);
        // Section number 2 appears in the text; the answer's two high bytes each become a two-byte
        // UTF-8 sequence in the status, while the plain 't' passes as it is.
        unusual.which = 2;
        unusual.answer = "\xC9t\xE9";
        t.view.report(unusual);
        return Outcome::Failed;
    };
    bench.start().CmdRestore_Click();
    bench.waitForEnd();
    CHECK(bench.view.status == "Unusual response - Section 2: \xC3\x89t\xC3\xA9");
}

TEST_CASE(
    "a transfer is given the folder shown when it starts: a folder chosen during it is the next "
    "run's, and the line keeps showing the run's folder until it ends") {
    FormBench bench;
    std::atomic<bool> moved{false};
    // Read only after waitForEnd, when the link thread is done with it.
    std::vector<std::filesystem::path> given;  // written on the link thread, read after the end
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        given.push_back(t.folder);
        // Holds the run until the test has changed folder, or until the transfer is stopped.
        while (!moved && !t.line.cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Outcome::Success;
    };
    Form& form = bench.start();
    const std::filesystem::path first = bench.dir.path();
    const std::filesystem::path other = bench.dir.path() / "other";
    form.CmdBackUp_Click();
    // Gives the run a moment to begin before the folder changes.
    bench.view.pumpFor(std::chrono::milliseconds(20));
    form.DirBackup_Change(other);
    // The choice is taken, but the line still says where the running backup goes.
    CHECK(form.backupFolder() == other);
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(first));
    moved = true;
    bench.waitForEnd();
    // Once the run has ended, the label moves to the folder chosen during it.
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(other));
    form.CmdBackUp_Click();
    bench.waitForEnd(2);
    // The first run was given the folder shown at its start and the second the one chosen
    // meanwhile.
    CHECK(given == std::vector<std::filesystem::path>{first, other});
}

// The whole path: the window's folder handed to a real Full backup on a scripted controller,
// and a folder chosen in the list while section 2 is being read.
TEST_CASE(
    "a folder chosen during a Full backup: the set lands whole in the folder shown at the start") {
    FormBench bench;
    std::atomic<bool> reading2{false};  // the controller has been asked for section 2
    std::atomic<bool> chosen{false};    // the test has chosen the other folder meanwhile
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        ScriptedLine line;
        // Answers only three-character read commands of the form '#', section digit, 'R'; any
        // other text gets an empty reply.
        line.controller = [&](const std::string& sent) -> std::string {
            if (sent.size() != 3 || sent[0] != '#' || sent[2] != 'R')
                return {};
            // The first request for section 2 flags it and waits, bounded, for the test to pick
            // the other folder.
            if (sent == "#2R" && !chosen) {
                reading2 = true;
                // Bounded: a test that never answers must not hang the link thread.
                for (int i = 0; i < 5000 && !chosen; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::string("[\rsection ") + sent[1] + "\r]\r";
        };
        // A real Full backup over the scripted line, reporting to the form's view with production
        // timing and the folder the form handed over.
        Transfer run{line, t.view, Timing::production()};
        run.folder = t.folder;
        return backupFullSet(run);
    };
    Form& form = bench.start();
    const std::filesystem::path first = bench.dir.path() / "first";
    const std::filesystem::path other = bench.dir.path() / "other";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(other);
    form.DirBackup_Change(first);
    form.CmdBackUp_Click();
    // Blocks until section 2 is being read, so the folder change below falls inside the backup.
    REQUIRE(bench.view.pumpUntil([&] { return reading2.load(); }));
    form.DirBackup_Change(other);
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(first));
    chosen = true;
    bench.waitForEnd();

    CHECK(bench.view.ended == std::vector<Outcome>{Outcome::Success});
    CHECK(bench.view.status == "Successful backup - " + utf8FromPath(first));
    // All nine section files land in the first folder and none in the other.
    for (int n = 1; n <= 9; ++n) {
        CAPTURE(n);
        CHECK(bench.readFile(first / (std::to_string(n) + ".KVX")) ==
              "section " + std::to_string(n) + "\r\n");
        CHECK_FALSE(std::filesystem::exists(other / (std::to_string(n) + ".KVX")));
    }
    CHECK(bench.view.texts.at(Control::LblBackupFolder) == "Backup folder: " + utf8FromPath(other));

    // The next run is the other folder's.
    form.CmdBackUp_Click();
    bench.waitForEnd(2);
    CHECK(bench.view.status == "Successful backup - " + utf8FromPath(other));
    CHECK(bench.readFile(other / "9.KVX") == "section 9\r\n");
}

TEST_CASE(
    "the mix log: the save-as dialog opens in the backup folder; its answer is shown and "
    "downloaded to") {
    // Run once with a file chosen and once with the dialog cancelled, which the fake answers with
    // an empty path.
    for (const bool cancelled : {false, true}) {
        CAPTURE(cancelled);
        FormBench bench;
        std::filesystem::path given = "unset";
        bench.setup.jobs.mixLog = [&](Transfer&, const std::filesystem::path& file) {
            given = file;
            return Outcome::Success;
        };
        Form& form = bench.start();
        // The name holds a non-ASCII character, so the label's UTF-8 text must convert back to the
        // same path.
        const std::filesystem::path chosen = bench.dir.path() / "log \xC3\xA9.txt";
        bench.view.saveAnswer = cancelled ? std::filesystem::path() : chosen;
        // The dialog opens in the folder chosen last, not the one the bench began with.
        form.DirBackup_Change(bench.dir.path() / "sub");
        form.CmdMixLog_Click();
        REQUIRE(bench.view.saveRequests.size() == 1);
        const SaveFileRequest& request = bench.view.saveRequests.front();
        CHECK(request.folder == bench.dir.path() / "sub");
        CHECK(request.defaultName == "KorvaneMixLog");
        CHECK(request.filterText == "(*.txt)");
        CHECK(request.filterPattern == "*.txt");
        // The mix-log job starts even when the dialog is cancelled: it gets the empty path, and
        // the controls stay locked until it ends.
        checkInterlock(bench.view, false);
        bench.waitForEnd();
        CHECK(given == (cancelled ? std::filesystem::path() : chosen));
        // The file label is set only when a file was chosen.
        CHECK(bench.view.texts.count(Control::LblMixLogFile) == (cancelled ? 0u : 1u));
        if (!cancelled)
            CHECK(pathFromUtf8(bench.view.texts.at(Control::LblMixLogFile)) == chosen);
    }
}

TEST_CASE("a comparison's result lines are shown once, with the final status, when it ends") {
    FormBench bench;
    bench.setup.jobs.fullBackup = [](Transfer&) { return Outcome::Success; };
    bench.setup.jobs.compareFull = [](Transfer& t) {
        t.view.showResult("Section 1: identical");
        t.view.showResult("Section 2: differs");
        RunEvent differ = events::end(Ending::CompareDiffer, Outcome::Failed);
        differ.which = 1;
        differ.what = "section";
        t.view.report(differ);
        return Outcome::Failed;
    };
    Form& form = bench.start();
    form.MnuCompare_Click();
    bench.waitForEnd();
    // Both result lines come to the view together with the final status, in one entry.
    REQUIRE(bench.view.compareResults.size() == 1);
    CHECK(bench.view.compareResults[0].first ==
          std::vector<std::string>{"Section 1: identical", "Section 2: differs"});
    // which = 1 and what = "section" give "differ in 1 section".
    CHECK(bench.view.compareResults[0].second == "Controller and backup differ in 1 section");
    // The next transfer starts with no lines left over.
    form.CmdBackUp_Click();
    bench.waitForEnd(2);
    // The backup that follows adds no result entry, so no lines were kept from the comparison.
    CHECK(bench.view.compareResults.size() == 1);
}

TEST_CASE("Help opens the first help file that is an ordinary file, else says none was found") {
    FormBench bench;
    const auto folder = bench.dir.path() / "folder" / "help.txt";
    const auto file = bench.dir.path() / "help.txt";
    // The first candidate is made a folder named help.txt, so it is passed over; the second has
    // not been written yet.
    std::filesystem::create_directories(folder);
    bench.setup.helpFiles = {folder, file};
    Form& form = bench.start();
    form.MnuHelp_Click();
    CHECK(bench.view.messages.back() == formtexts::kHelpNotFound);
    CHECK(bench.view.helpShown.empty());
    bench.writeFile(file, "help");
    form.MnuHelp_Click();
    // Once written, the second candidate is opened.
    CHECK(bench.view.helpShown == std::vector<std::filesystem::path>{file});
}

TEST_CASE(
    "Fast transfers: checked as config.ini says, remembered when chosen, taken by the "
    "transfer when it starts") {
    FormBench bench;
    const auto config = bench.dir.path() / "config.ini";
    // The file has no FastTransfers key, so the option starts unchecked.
    bench.writeFile(config, "[Settings]\r\nFullModeCode=1\r\n");
    std::vector<bool> paces;
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        // Each run records the pace it took at its start: fast after the click, plain after it is
        // cleared.
        paces.push_back(t.pace.fastChosen());
        return Outcome::Success;
    };
    Form& form = bench.start();
    CHECK_FALSE(bench.view.checked.at(Control::MnuFastTransfers));
    // Choosing it only writes the file: the form never checks what the user just checked.
    form.MnuFastTransfers_Click(true);
    // The click writes FastTransfers while keeping the key already in the file.
    CHECK(ReadIniValue(kSettingsSection, "FastTransfers", config) == "1");
    CHECK(ReadIniValue(kSettingsSection, "FullModeCode", config) == "1");
    form.CmdBackUp_Click();
    bench.waitForEnd();
    form.MnuFastTransfers_Click(false);
    form.CmdBackUp_Click();
    bench.waitForEnd(2);
    CHECK(paces == std::vector<bool>{true, false});
    CHECK(ReadIniValue(kSettingsSection, "FastTransfers", config) == "0");

    // The form is destroyed and built again over a file with FastTransfers=1, so the menu must
    // come up checked at load.
    bench.form.reset();
    bench.writeFile(bench.dir.path() / "config.ini", "[Settings]\r\nFastTransfers=1\r\n");
    bench.build();
    CHECK(bench.view.checked.at(Control::MnuFastTransfers));
}

// The window says which pace the next transfer takes: the caption gains " - fast transfers"
// while the option is on, from the start when config.ini says so, and loses it when cleared.
TEST_CASE("Fast transfers: the caption says so while they are on") {
    const std::string plain = "Korvane Utility (QT4815 V1.1)";
    const std::string fast = plain + " - fast transfers";
    for (const bool remembered : {false, true}) {
        CAPTURE(remembered);
        FormBench bench;
        bench.writeFile(bench.dir.path() / "config.ini",
                        std::string("[Settings]\r\nFastTransfers=") + (remembered ? "1" : "0"));
        Form& form = bench.build();
        CHECK(form.windowTitle() == (remembered ? fast : plain));
        // Flipping the option changes the title at once, and the view's main-window text follows
        // it.
        form.MnuFastTransfers_Click(!remembered);
        CHECK(form.windowTitle() == (remembered ? plain : fast));
        CHECK(bench.view.texts.at(Control::FrmMain) == form.windowTitle());
        form.MnuFastTransfers_Click(remembered);
        CHECK(bench.view.texts.at(Control::FrmMain) == (remembered ? fast : plain));
    }
    // The static caption is always the plain one, whatever the option says.
    CHECK(Form::windowCaption() == plain);
}

// The folder list opens where the technician last worked, while that folder is still there; a
// folder that has gone, a link, a path cut by the INI value's limit or a relative one fall back
// to the working folder, as the window always did.
TEST_CASE("the backup folder used last is where the next start opens") {
    namespace fs = std::filesystem;
    FormBench bench;
    const fs::path config = bench.dir.path() / "config.ini";
    const fs::path plant = bench.dir.path() / "plant 7";
    fs::create_directory(plant);
    const fs::path fallback = bench.dir.path() / "work";
    const auto remember = [&](const std::string& value) {
        // REQUIRE stops the case if the setting could not be written, since each case depends on
        // it.
        REQUIRE(WriteIniValue(kSettingsSection, "BackupFolder", value, config));
    };

    struct Case {
        std::string name;
        std::function<std::string()> value;
        bool opensThere;
    };
    const fs::path linked = bench.dir.path() / "link to plant";
    std::error_code ec;
    // Making a link can fail on some systems; the error code is kept and the link case is skipped
    // when it is set.
    fs::create_directory_symlink(plant, linked, ec);
    const std::vector<Case> cases = {
        {"the folder is there", [&] { return utf8FromPath(plant); }, true},
        {"it has gone", [&] { return utf8FromPath(bench.dir.path() / "gone"); }, false},
        {"a file in its place", [&] { return utf8FromPath(config); }, false},
        {"relative", [] { return std::string("plant 7"); }, false},
        {"cut at the value's limit",
         [&] {
             std::string text = utf8FromPath(plant);
             // The value is forced to exactly kIniValueLimit characters, padded with 'x' or cut,
             // so it is treated as cut and must fall back.
             text.resize(kIniValueLimit, 'x');
             return text;
         },
         false},
        {"nothing remembered", [] { return std::string(); }, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        remember(c.value());
        // Each case builds a fresh form so it reads the value just written.
        CHECK(bench.build().startFolder(fallback) == (c.opensThere ? plant : fallback));
    }
    if (!ec) {
        remember(utf8FromPath(linked));
        CHECK(bench.build().startFolder(fallback) == fallback);
    }

    // A transfer remembers the folder it ran in; so does closing the window.
    remember("");
    Form& form = bench.start();
    form.DirBackup_Change(plant);
    form.CmdRestore_Click();
    bench.waitForEnd();
    // The restore, run in the plant folder, stored that folder in the settings.
    CHECK(ReadIniValue(kSettingsSection, "BackupFolder", config) == utf8FromPath(plant));
    form.DirBackup_Change(bench.dir.path());
    // Closing is allowed and stores the folder shown at that moment.
    CHECK(form.Form_QueryUnload());
    CHECK(ReadIniValue(kSettingsSection, "BackupFolder", config) == utf8FromPath(bench.dir.path()));

    // A path that could not come back whole is not remembered: the key is cleared instead.
    const fs::path deep = bench.dir.path() / std::string(kIniValueLimit, 'd');
    Form& again = bench.start();
    again.DirBackup_Change(deep);
    CHECK(again.Form_QueryUnload());
    CHECK(ReadIniValue(kSettingsSection, "BackupFolder", config).empty());
}

TEST_CASE("the captions every view shows") {
    FormBench bench;
    bench.writeFile(bench.dir.path() / "config.ini",
                    "[Settings]\r\nFullModeCode=111\r\nRecipeModeCode=222\r\n");
    Form& form = bench.build();
    // The codes read from config.ini are put into the login instructions, full-mode code in the
    // first and recipe code in the second.
    CHECK(form.caption(Control::Label2) ==
          "1. On the Korvane log into the operator panel using the code 111");
    CHECK(form.caption(Control::Label7) ==
          "On the Korvane log into the operator panel using the code 222");
    CHECK(form.caption(Control::MnuCompare) == "Compare with backup\xE2\x80\xA6");
    CHECK(form.caption(Control::CmdBackUp) == "Back-Up");
    CHECK(form.caption(Control::LblStatus).empty());
    CHECK(Form::windowCaption() == "Korvane Utility (QT4815 V1.1)");
    CHECK(Form::tabCaption(0) == "Backup/Restore");
    CHECK(Form::tabCaption(1) == "Mix Log");
}
