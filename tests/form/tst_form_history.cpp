// The History dialog's logic: the sets of the backup folder listed, one shown against the
// current set, and a version compared with the controller or restored after the usual
// question, each run on the version's own folder.
#include "form/FormTexts.h"
#include "pc/Utf8Text.h"
#include "report/Texts.h"
#include "store/History.h"
#include "tests/form/FormBench.h"

#include <chrono>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr char kVersion[] = "2026-03-02 101500";

// The folder holds a current set and one earlier version whose section 6 differs at line 2.
void makeSets(FormBench& bench) {
    const fs::path version = bench.dir.path() / "History" / kVersion;
    fs::create_directories(version);
    for (int n = 1; n <= 9; ++n) {
        const std::string name = std::to_string(n) + ".KVX";
        bench.writeFile(bench.dir.path() / name, n == 6 ? "a\r\nnew\r\n" : "same\r\n");
        bench.writeFile(version / name, n == 6 ? "a\r\nold\r\n" : "same\r\n");
    }
}

// A job that records the folder it ran on and asks what a real restore asks.
struct RecordingJob {
    std::vector<fs::path> folders;
    TransferJob job(bool restore) {
        return [this, restore](Transfer& t) {
            const fs::path folder = t.folder;
            folders.push_back(folder);
            if (restore && !t.view.confirmRestore(texts::restoreFullQuestion(folder), folder))
                return Outcome::Declined;
            // As the transfers end: a restore names the folder it came from.
            RunEvent done = events::end(
                restore ? Ending::SuccessfulRestore : Ending::CompareIdentical, Outcome::Success);
            if (restore)
                done.where = folder;
            t.view.report(done);
            return Outcome::Success;
        };
    }
};

}  // namespace

TEST_CASE("History lists the folder's sets, newest first, with what changed") {
    FormBench bench;
    makeSets(bench);
    Form& form = bench.start();
    form.MnuHistory_Click();
    REQUIRE(bench.view.histories.size() == 1);
    const auto& rows = bench.view.histories[0];
    REQUIRE(rows.size() == 2);
    CHECK(rows[0].name == "current");
    CHECK(rows[0].change == "section 6 changed");
    CHECK(rows[1].name == kVersion);
    CHECK(rows[1].change == "first");
    CHECK(rows[1].time ==
          history::shownTime(*history::sectionSetTime(bench.dir.path() / "History" / kVersion)));

    // The version against the current set, in the comparison's lines; the current set's own
    // row shows the same change.
    for (const int row : {1, 0}) {
        CAPTURE(row);
        form.CmdShowDifferences_Click(row);
        REQUIRE_FALSE(bench.view.compareResults.empty());
        const auto& [lines, summary] = bench.view.compareResults.back();
        REQUIRE(lines.size() == 11);
        CHECK(lines[5] == "Section 6: differs at line 2");
        CHECK(lines[6] == std::string("  ") + kVersion + ": old");
        CHECK(lines[7] == "  current:           new");
        CHECK(summary == "Versions differ in 1 section");
    }
    // A row that is not there shows nothing.
    const auto shown = bench.view.compareResults.size();
    form.CmdShowDifferences_Click(2);
    form.CmdShowDifferences_Click(-1);
    CHECK(bench.view.compareResults.size() == shown);
}

TEST_CASE("Show differences on a set with nothing to compare it with says so") {
    FormBench bench;
    for (int n = 1; n <= 9; ++n)
        bench.writeFile(bench.dir.path() / (std::to_string(n) + ".KVX"), "same\r\n");
    Form& form = bench.start();
    form.MnuHistory_Click();
    REQUIRE(bench.view.histories.size() == 1);
    REQUIRE(bench.view.histories[0].size() == 1);
    const std::size_t before = bench.view.messages.size();
    form.CmdShowDifferences_Click(0);
    CHECK(bench.view.compareResults.empty());
    REQUIRE(bench.view.messages.size() == before + 1);
    CHECK(bench.view.messages.back() == formtexts::kNothingToCompare);
    // A row that is not there still says nothing.
    form.CmdShowDifferences_Click(1);
    CHECK(bench.view.messages.size() == before + 1);
}

TEST_CASE("History in a folder without a backup says so and shows no list") {
    FormBench bench;
    Form& form = bench.start();
    const std::size_t before = bench.view.messages.size();
    form.MnuHistory_Click();
    CHECK(bench.view.histories.empty());
    REQUIRE(bench.view.messages.size() == before + 1);
    CHECK(bench.view.messages.back() == "There is no backup in this folder.");
}

TEST_CASE("A version is restored from History through the restore question naming it") {
    for (const bool ok : {true, false}) {
        CAPTURE(ok);
        RecordingJob restore;
        FormBench bench;
        makeSets(bench);
        bench.setup.jobs.fullRestore = restore.job(true);
        Form& form = bench.start();
        form.MnuHistory_Click();
        form.CmdRestoreVersion_Click(1);
        REQUIRE(bench.view.pumpUntil([&] { return bench.view.openQuestion() != nullptr; }));
        FakeView::Asked& asked = *bench.view.openQuestion();
        const fs::path version = bench.dir.path() / "History" / kVersion;
        CHECK(asked.question.kind == QuestionKind::Restore);
        // The question, then when the version was made.
        const auto made = history::sectionSetTime(version);
        REQUIRE(made);
        CHECK(asked.question.text.starts_with(
            utf8FromEightBit(texts::restoreFullQuestion(version)) + "\r\rThis backup was made " +
            history::shownTime(*made) + " ("));
        // Nothing else starts while it waits.
        CHECK(form.transferRunning());
        CHECK_FALSE(bench.view.enabled[Control::CmdRestore]);
        FakeView::answer(asked, ok);
        bench.waitForEnd();
        CHECK(restore.folders == std::vector<fs::path>{version});
        CHECK(bench.view.ended.back() == (ok ? Outcome::Success : Outcome::Declined));
        // The final status names the version restored, or says nothing was.
        CHECK(bench.view.status ==
              (ok ? std::string(texts::kSuccessfulRestore) + " - " + utf8FromPath(version)
                  : std::string(formtexts::kRestoreCancelled)));
        // The window's own backup folder is as it was.
        CHECK(form.backupFolder() == bench.dir.path());
    }
}

TEST_CASE("A version is compared with the controller on its own folder; none starts mid-run") {
    RecordingJob compare;
    FormBench bench;
    makeSets(bench);
    bench.setup.jobs.compareFull = compare.job(false);
    bench.setup.jobs.fullRestore = compare.job(true);
    Form& form = bench.start();
    form.MnuHistory_Click();
    form.CmdCompareVersion_Click(1);
    // A second click while the first runs starts nothing.
    form.CmdRestoreVersion_Click(1);
    bench.waitForEnd();
    CHECK(compare.folders == std::vector<fs::path>{bench.dir.path() / "History" / kVersion});
    CHECK(bench.view.asked.empty());
    CHECK(bench.view.ended.size() == 1);
}
