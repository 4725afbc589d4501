// The questions through a fake view that holds each box until the test answers it: the
// overwrite and restore questions asked from the link thread, and closing the window while a
// transfer runs.
#include "form/FormTexts.h"
#include "pc/Settings.h"
#include "pc/Utf8Text.h"
#include "report/Texts.h"
#include "store/History.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// A job that asks the overwrite question (or the restore question) and notes the answer.
struct AskingJob {
    std::atomic<int> answer{-1};  // -1: not answered yet
    TransferJob job(bool restore) {
        return [this, restore](Transfer& t) {
            const bool ok = restore
                                ? t.view.confirmRestore("Restore?", "folder")
                                : t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion));
            answer = ok ? 1 : 0;
            if (!ok)
                return t.line.cancelled() ? Outcome::Cancelled : Outcome::Declined;
            t.view.report(events::end(Ending::SuccessfulBackup, Outcome::Success));
            return Outcome::Success;
        };
    }
};

}  // namespace

TEST_CASE("the overwrite and restore questions wait on the link thread for the window's answer") {
    struct Case {
        const char* name;
        bool restore;
        bool ok;
        QuestionKind kind;
        Outcome outcome;
    };
    const Case cases[] = {
        {"overwrite, OK", false, true, QuestionKind::Overwrite, Outcome::Success},
        {"overwrite, Cancel", false, false, QuestionKind::Overwrite, Outcome::Declined},
        {"restore, OK", true, true, QuestionKind::Restore, Outcome::Success},
        {"restore, Cancel", true, false, QuestionKind::Restore, Outcome::Declined},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        AskingJob asking;
        FormBench bench;
        bench.setup.jobs.fullBackup = asking.job(false);
        bench.setup.jobs.fullRestore = asking.job(true);
        Form& form = bench.start();
        if (c.restore)
            form.CmdRestore_Click();
        else
            form.CmdBackUp_Click();
        REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; }));
        FakeView::Asked& asked = *bench.view.openQuestion();
        CHECK(asked.question.kind == c.kind);
        CHECK(asked.question.icon == BoxIcon::Question);
        if (!c.restore)
            CHECK(asked.question.text ==
                  utf8FromEightBit(texts::kOverwriteQuestion) + formtexts::kKeptInHistory);
        // Held open: the transfer waits and the window stays interlocked.
        bench.view.pumpFor(std::chrono::milliseconds(50));
        CHECK(asking.answer == -1);
        CHECK(form.transferRunning());
        FakeView::answer(asked, c.ok);
        bench.waitForEnd();
        CHECK(asking.answer == (c.ok ? 1 : 0));
        CHECK(bench.view.ended.back() == c.outcome);
    }
}

TEST_CASE("closing with no transfer running closes at once, without a question") {
    FormBench bench;
    Form& form = bench.start();
    CHECK(form.Form_QueryUnload());
    CHECK(bench.view.asked.empty());
}

TEST_CASE("closing while a transfer runs asks first") {
    struct Case {
        const char* name;
        bool fullRestore;
        bool ok;
    };
    const Case cases[] = {
        {"backup, Cancel: it runs on", false, false},
        {"backup, OK: stopped, then closed", false, true},
        {"Full restore, OK: its own question", true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        HeldJob held;
        FormBench bench;
        bench.setup.jobs.fullBackup = held.job();
        bench.setup.jobs.fullRestore = held.job();
        Form& form = bench.start();
        if (c.fullRestore)
            form.CmdRestore_Click();
        else
            form.CmdBackUp_Click();
        REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));

        CHECK_FALSE(form.Form_QueryUnload());
        REQUIRE(bench.view.asked.size() == 1);
        CHECK(bench.view.asked[0].question.text ==
              (c.fullRestore ? formtexts::kStopRestoreQuestion : formtexts::kStopTransferQuestion));
        // A second close while the question is up asks nothing more.
        CHECK_FALSE(form.Form_QueryUnload());
        CHECK(bench.view.asked.size() == 1);

        FakeView::answer(bench.view.asked[0], c.ok);
        if (!c.ok) {
            bench.view.pumpFor(std::chrono::milliseconds(50));
            CHECK(form.transferRunning());
            CHECK_FALSE(held.sawCancel);
            CHECK(bench.view.closeRequests == 0);
            held.release = true;
            bench.waitForEnd();
            CHECK(bench.view.closeRequests == 0);
            continue;
        }
        bench.waitForEnd();
        CHECK(held.sawCancel);
        CHECK(bench.view.ended.back() == Outcome::Cancelled);
        CHECK(bench.view.closeRequests == 1);
        // The view closes as the user would; now nothing runs and the window may go.
        CHECK(form.Form_QueryUnload());
    }
}

TEST_CASE(
    "a transfer that ends while the close question is up takes the question down and "
    "closes the window") {
    HeldJob held;
    FormBench bench;
    bench.setup.jobs.compareFull = [&](Transfer& t) {
        t.view.showResult("Section 1: identical");
        return held.job()(t);
    };
    Form& form = bench.start();
    form.MnuCompare_Click();
    REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
    CHECK_FALSE(form.Form_QueryUnload());
    held.release = true;
    bench.waitForEnd();
    REQUIRE(bench.view.asked.size() == 1);
    CHECK(bench.view.asked[0].withdrawn);
    CHECK(bench.view.closeRequests == 1);
    // Closing, the comparison's result is not shown.
    CHECK(bench.view.compareResults.empty());
    CHECK(form.Form_QueryUnload());
}

// During a Full restore the close question is the restore's own; when the restore ends while
// it is up, that question (not the other close question) is taken down and the window closes.
TEST_CASE("a Full restore that ends while its close question is up takes that question down") {
    HeldJob held;
    FormBench bench;
    bench.setup.jobs.fullRestore = held.job();
    Form& form = bench.start();
    form.CmdRestore_Click();
    REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
    CHECK_FALSE(form.Form_QueryUnload());
    REQUIRE(bench.view.asked.size() == 1);
    CHECK(bench.view.asked[0].question.text == formtexts::kStopRestoreQuestion);
    held.release = true;
    bench.waitForEnd();
    CHECK(bench.view.asked[0].withdrawn);
    CHECK(bench.view.openQuestion() == nullptr);
    CHECK(bench.view.closeRequests == 1);
    CHECK(form.Form_QueryUnload());
}

// Each question carries an id of its own, and a box is taken down by that id (a view never
// looks for it by its text): both questions a restore's end leaves without a reason go.
TEST_CASE("questions are taken down by their id: the Stop and close questions of one restore") {
    HeldJob held;
    FormBench bench;
    bench.setup.jobs.fullRestore = held.job();
    Form& form = bench.start();
    form.CmdRestore_Click();
    REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
    form.CmdStop_Click();
    CHECK_FALSE(form.Form_QueryUnload());
    REQUIRE(bench.view.asked.size() == 2);
    const Question& stop = bench.view.asked[0].question;
    const Question& close = bench.view.asked[1].question;
    CHECK(stop.kind == QuestionKind::Stop);
    CHECK(close.kind == QuestionKind::StopRestore);
    CHECK(stop.id != 0);
    CHECK(close.id != 0);
    CHECK(stop.id != close.id);

    held.release = true;
    bench.waitForEnd();
    CHECK(bench.view.asked[0].withdrawn);
    CHECK(bench.view.asked[1].withdrawn);
    CHECK(bench.view.closeRequests == 1);
}

TEST_CASE("a question still open when the transfer is stopped does not hold the link thread") {
    AskingJob asking;
    FormBench bench;
    bench.setup.jobs.fullBackup = asking.job(false);
    Form& form = bench.start();
    form.CmdBackUp_Click();
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; }));
    // The user closes the window instead of answering, and says OK to stopping.
    CHECK_FALSE(form.Form_QueryUnload());
    REQUIRE(bench.view.asked.size() == 2);
    FakeView::answer(bench.view.asked[1], true);
    bench.waitForEnd();
    CHECK(asking.answer == 0);
    CHECK(bench.view.ended.back() == Outcome::Cancelled);
    CHECK(bench.view.closeRequests == 1);
    // The overwrite box answered late changes nothing.
    FakeView::answer(bench.view.asked[0], true);
    bench.view.pumpFor(std::chrono::milliseconds(20));
    CHECK(bench.view.closeRequests == 1);
}

TEST_CASE("a form destroyed while a transfer waits for an answer stops it and returns") {
    AskingJob asking;
    FormBench bench;
    bench.setup.jobs.fullBackup = asking.job(false);
    Form& form = bench.start();
    form.CmdBackUp_Click();
    REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; }));
    // Returns at all only if the wait for the answer saw the stop.
    bench.form.reset();
    CHECK(asking.answer == 0);
    // What the link thread posted meanwhile finds no form and does nothing.
    bench.view.pumpFor(std::chrono::milliseconds(20));
    FakeView::answer(bench.view.asked[0], true);
    CHECK(bench.view.ended.empty());
}

TEST_CASE("the restore question says when the backup was made, from its newest file") {
    using namespace std::chrono_literals;
    const auto now = std::filesystem::file_time_type::clock::now();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::chrono::seconds>> files;  // name, age
        bool folder;         // the source is the folder (a Full restore), else its one file
        std::string ago;     // how the age is said; empty: no file, nothing said
        std::string newest;  // the file whose time is shown
    };
    const std::vector<Case> cases = {
        {"a set: the newest section counts",
         {{"1.KVX", 3 * 24h + 5min}, {"2.KVX", 5 * 24h}},
         true,
         "3 days ago",
         "1.KVX"},
        {"an hour and a half", {{"1.KVX", 90min}}, true, "1 hour ago", "1.KVX"},
        {"minutes", {{"9.KVX", 12min + 10s}}, true, "12 minutes ago", "9.KVX"},
        {"a clock that went back",
         {{"1.KVX", -2h}},
         true,
         "in the future by this computer's clock",
         "1.KVX"},
        {"the recipe file", {{"Recipes.KVX", 30 * 24h}}, false, "30 days ago", "Recipes.KVX"},
        {"a folder without sections", {}, true, "", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        for (const auto& [name, age] : c.files) {
            bench.writeFile(bench.dir.path() / name, "x\r\n");
            std::filesystem::last_write_time(bench.dir.path() / name, now - age);
        }
        const std::filesystem::path source =
            c.folder ? bench.dir.path() : bench.dir.path() / "Recipes.KVX";
        bench.setup.jobs.fullRestore = [source](Transfer& t) {
            return t.view.confirmRestore("Restore?", source) ? Outcome::Success : Outcome::Declined;
        };
        Form& form = bench.start();
        form.CmdRestore_Click();
        REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; }));
        FakeView::Asked& asked = *bench.view.openQuestion();
        if (c.ago.empty()) {
            CHECK(asked.question.text == "Restore?");
        } else {
            const auto made = history::fileTime(bench.dir.path() / c.newest);
            REQUIRE(made);
            CHECK(asked.question.text == "Restore?\r\rThis backup was made " +
                                             history::shownTime(*made) + " (" + c.ago + ").");
        }
        FakeView::answer(asked, false);
        bench.waitForEnd();
    }
}

namespace {

// A Full restore that reports its first section going out when `sends`, then ends as told.
TransferJob restoreEnding(bool sends, Outcome outcome) {
    return [sends, outcome](Transfer& t) {
        if (sends)
            t.view.report(events::progress(Step::Sending, 1, 9));
        switch (outcome) {
            case Outcome::Success:
                t.view.report(events::end(Ending::SuccessfulRestore, Outcome::Success));
                break;
            case Outcome::Failed:
                t.view.report(events::end(Ending::IncompleteRestore, Outcome::Failed));
                break;
            case Outcome::Cancelled:
                t.view.report(events::end(Ending::Stopped, Outcome::Cancelled));
                break;
            case Outcome::NotStarted:
                t.view.report(events::failure(Cause::BackupFilesNotFound));
                break;
            case Outcome::Declined:
                break;
        }
        return outcome;
    };
}

}  // namespace

// From the first section a Full restore sends, the controller holds part of it: a restore that
// then does not end well leaves a line below the tabs, kept in config.ini for the next start,
// until a Full restore ends well. One that sent nothing leaves none.
TEST_CASE("a Full restore left unfinished leaves the switch-off notice, also for the next start") {
    struct Case {
        const char* name;
        bool sends;
        Outcome outcome;
        bool notice;
    };
    const Case cases[] = {
        {"sent, then failed (no answer, a lost port)", true, Outcome::Failed, true},
        {"sent, then stopped", true, Outcome::Cancelled, true},
        {"stopped while the line went quiet", false, Outcome::Cancelled, false},
        {"the question answered Cancel", false, Outcome::Declined, false},
        {"refused before sending", false, Outcome::NotStarted, false},
        {"ended well", true, Outcome::Success, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        FormBench bench;
        bench.setup.jobs.fullRestore = restoreEnding(c.sends, c.outcome);
        Form& form = bench.start();
        CHECK(bench.view.restoreNotice.empty());
        form.CmdRestore_Click();
        bench.waitForEnd();
        CHECK(bench.view.ended.back() == c.outcome);
        CHECK(bench.view.restoreNotice ==
              (c.notice ? formtexts::kRestoreUnfinishedNotice : std::string()));
        CHECK(restoreUnfinished(bench.setup.configPath) == c.notice);
        // The next start of the program says the same.
        bench.form.reset();
        bench.view.restoreNotice.clear();
        bench.build();
        CHECK(bench.view.restoreNotice ==
              (c.notice ? formtexts::kRestoreUnfinishedNotice : std::string()));
    }
}

TEST_CASE("the switch-off notice stays through other runs and goes with a restore that ends well") {
    FormBench bench;
    bench.setup.jobs.fullRestore = restoreEnding(true, Outcome::Failed);
    bench.setup.jobs.fullBackup = [](Transfer& t) {
        t.view.report(events::end(Ending::SuccessfulBackup, Outcome::Success));
        return Outcome::Success;
    };
    bench.setup.jobs.recipeRestore = [](Transfer& t) {
        t.view.report(events::end(Ending::SuccessfulRestore, Outcome::Success));
        return Outcome::Success;
    };
    Form& form = bench.start();
    form.CmdRestore_Click();
    bench.waitForEnd(1);
    REQUIRE(bench.view.restoreNotice == formtexts::kRestoreUnfinishedNotice);

    // A backup and a recipe restore that end well say nothing of the controller's sections.
    form.CmdBackUp_Click();
    bench.waitForEnd(2);
    CHECK(bench.view.ended.back() == Outcome::Success);
    form.OptionRecipe_Click();
    form.CmdRestore_Click();
    bench.waitForEnd(3);
    CHECK(bench.view.ended.back() == Outcome::Success);
    CHECK(bench.view.restoreNotice == formtexts::kRestoreUnfinishedNotice);
    CHECK(restoreUnfinished(bench.setup.configPath));

    // A Full restore that ends well takes it away, here and in config.ini.
    form.OptionFull_Click();
    bench.setup.jobs.fullRestore = restoreEnding(true, Outcome::Success);
    bench.form.reset();
    bench.view.startUps = 0;
    Form& again = bench.start();
    CHECK(bench.view.restoreNotice == formtexts::kRestoreUnfinishedNotice);
    again.CmdRestore_Click();
    bench.waitForEnd(4);
    CHECK(bench.view.ended.back() == Outcome::Success);
    CHECK(bench.view.restoreNotice.empty());
    CHECK_FALSE(restoreUnfinished(bench.setup.configPath));
}

// The close question during a Full restore warns that the controller must be switched off and
// on; closing anyway leaves the notice for the next start. It is written down as soon as the
// first section goes out, so a program killed during the restore leaves it too.
TEST_CASE("closing during a Full restore leaves the switch-off notice for the next start") {
    HeldJob held;
    FormBench bench;
    bench.setup.jobs.fullRestore = held.job(events::progress(Step::Sending, 3, 9));
    Form& form = bench.start();
    form.CmdRestore_Click();
    REQUIRE(bench.view.pumpUntil([&] { return held.started.load(); }));
    REQUIRE(bench.view.pumpUntil([&] { return restoreUnfinished(bench.setup.configPath); }));
    // While it runs, the window does not yet say that it did not finish.
    CHECK(bench.view.restoreNotice.empty());

    CHECK_FALSE(form.Form_QueryUnload());
    REQUIRE(bench.view.asked.size() == 1);
    CHECK(bench.view.asked[0].question.text == formtexts::kStopRestoreQuestion);
    FakeView::answer(bench.view.asked[0], true);
    bench.waitForEnd();
    CHECK(bench.view.closeRequests == 1);
    CHECK(restoreUnfinished(bench.setup.configPath));

    bench.form.reset();
    bench.view.restoreNotice.clear();
    bench.build();
    CHECK(bench.view.restoreNotice == formtexts::kRestoreUnfinishedNotice);
}
