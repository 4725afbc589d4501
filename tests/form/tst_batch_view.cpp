// The batch window's logic on a small mix log: read on its own thread, counted, shown as a
// table sorted and filtered through row numbers, charted and exported as CSV; and "View
// batches…" on the main window opening the last downloaded file or asking for one.
#include "form/BatchTexts.h"
#include "form/BatchView.h"
#include "mixlog/MixLogColumns.h"
#include "pc/Utf8Text.h"
#include "tests/form/BatchFixture.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Calls posted by the reading thread, run when the test pumps them (the "window's thread").
struct PostQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;

    BatchView::Post post() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(mutex);
                calls.push_back(std::move(call));
            }
            changed.notify_all();
        };
    }
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait_until(lock, deadline, [this] { return !calls.empty(); }))
                    return done();
                call = std::move(calls.front());
                calls.pop_front();
            }
            call();
        }
        return true;
    }
    void runAll() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(calls);
        }
        for (auto& call : now)
            call();
    }
};

using namespace batchfixture;

struct Viewed {
    TempDir dir;
    PostQueue queue;
    fs::path file;
    std::unique_ptr<BatchView> view;
    int changes = 0;

    explicit Viewed(const std::string& bytes) {
        file = dir.path() / "KorvaneMixLog.txt";
        std::ofstream(file, std::ios::binary) << bytes;
        view = std::make_unique<BatchView>(file, queue.post());
        view->setOnChange([this] { ++changes; });
        REQUIRE(queue.pumpUntil([this] { return view->state() != BatchView::State::Reading; }));
    }
    // The Batch No. column of the rows as shown.
    std::vector<std::string> numbers() const {
        std::vector<std::string> out;
        for (int r = 0; r < view->rowCount(); ++r)
            out.push_back(view->cell(r, static_cast<int>(MixLogColumn::BatchNo)));
        return out;
    }
};

using Numbers = std::vector<std::string>;

}  // namespace

TEST_CASE("a log is read on its own thread into one row per batch, with its counts") {
    Viewed v(threeDownloads());
    REQUIRE(v.view->state() == BatchView::State::Ready);
    CHECK(v.changes == 1);
    CHECK(v.view->columnCount() == 24);
    CHECK(v.view->columnTitle(5) == "Actual (L)");
    CHECK(v.view->columnTitle(23) == "Date");
    CHECK(v.numbers() == Numbers{"1", "2", "3", "4"});
    CHECK(v.view->cell(0, static_cast<int>(MixLogColumn::Actual)) == "118.5");
    CHECK(v.view->cell(4, 0).empty());
    CHECK(v.view->cell(0, 24).empty());
    CHECK_FALSE(v.view->rowHasAlarms(0));
    CHECK(v.view->rowHasAlarms(1));
    CHECK(v.view->summary() ==
          "3 blocks, 8 lines, 4 batches, 3 repeats dropped, 1 unparsed lines: block 3 line 27\n"
          "Showing 4 of 4 batches");
}

TEST_CASE("a click on a column's title sorts the rows by it, a second click the other way") {
    Viewed v(threeDownloads());
    struct Click {
        std::size_t column;
        Numbers rows;
    };
    // Actual: numbers as numbers, the batch without one last either way; Date by the batch's
    // time (30/11 before 01/12, which text would put last); Recipe: equal rows in the file's
    // order.
    const std::vector<Click> clicks{
        {MixLogColumn::Actual, {"4", "1", "2", "3"}},
        {MixLogColumn::Actual, {"2", "1", "4", "3"}},
        {MixLogColumn::Date, {"4", "1", "2", "3"}},
        {MixLogColumn::Date, {"3", "2", "1", "4"}},
        {MixLogColumn::RecipeNo, {"1", "3", "2", "4"}},
        {MixLogColumn::RecipeNo, {"2", "4", "1", "3"}},
    };
    for (const Click& c : clicks) {
        CAPTURE(c.column);
        v.view->sortBy(static_cast<int>(c.column));
        CHECK(v.view->sortColumn() == static_cast<int>(c.column));
        CHECK(v.numbers() == c.rows);
    }
    // The alarm mark follows its row.
    v.view->sortBy(static_cast<int>(MixLogColumn::Error));
    CHECK(v.numbers() == Numbers{"1", "3", "4", "2"});
    CHECK(v.view->rowHasAlarms(3));
}

TEST_CASE(
    "the filter by date range and recipe; what does not read leaves the filter as it "
    "was") {
    Viewed v(threeDownloads());
    v.view->sortBy(static_cast<int>(MixLogColumn::Actual));
    struct Case {
        std::string from, to, recipe, error;
        Numbers rows;
    };
    const std::vector<Case> cases{
        {"2026-12-01", "2026-12-01", "", "", {"1", "2"}},
        {"", "", "5", "", {"4", "2"}},
        {"2026-12-01", "", "3", "", {"1", "3"}},
        {"2026-13-01", "", "", batchtexts::kBadFrom, {"1", "3"}},
        {"", "1.12.2026", "", batchtexts::kBadTo, {"1", "3"}},
        {"", "", "3a", batchtexts::kBadRecipe, {"1", "3"}},
        {"", "", "", "", {"4", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.from);
        CAPTURE(c.to);
        CAPTURE(c.recipe);
        CHECK(v.view->applyFilter(c.from, c.to, c.recipe) == c.error);
        // Still in the order of the clicked column.
        CHECK(v.numbers() == c.rows);
    }
    v.view->applyFilter("2026-12-02", "", "");
    CHECK(v.view->summary().ends_with("Showing 1 of 4 batches"));
}

TEST_CASE(
    "the chart shows the ticked columns of the batches in the filter, over their time "
    "or, when one has none, their place") {
    Viewed v(threeDownloads());
    const int actual = static_cast<int>(MixLogColumn::Actual);
    const int error = static_cast<int>(MixLogColumn::Error);
    CHECK(v.view->ticked(actual));
    CHECK(v.view->ticked(error));
    const auto& columns = v.view->chartColumns();
    CHECK(std::find(columns.begin(), columns.end(), static_cast<int>(MixLogColumn::RecipeNo)) ==
          columns.end());

    // Over time: the axis spans 30/11 to 02/12 2026.
    const chart::Scales& timed = v.view->chartScales();
    CHECK_FALSE(timed.empty);
    CHECK(timed.x.low <= 1795996800.0 + 8 * 3600);  // 2026-11-30 08:00
    CHECK(timed.x.high >= 1796194800.0);            // 2026-12-02 07:00
    CHECK(timed.y.low <= -1.5);
    CHECK(timed.y.high >= 121);

    auto legend = [&] {
        std::vector<std::string> names;
        for (const chart::Text& t : v.view->chartPicture({600, 200, 7, 14}).texts)
            if (t.text.ends_with("(L)") || t.text.ends_with("(s)"))
                names.push_back(t.text);
        return names;
    };
    CHECK(legend() == Numbers{"Actual (L)", "Error (L)"});
    v.view->setTicked(error, false);
    v.view->setTicked(static_cast<int>(MixLogColumn::Total), true);
    v.view->setTicked(static_cast<int>(MixLogColumn::RecipeNo), true);  // not a measure
    CHECK(legend() == Numbers{"Actual (L)", "Total (s)"});
    // The filter's batches only.
    v.view->applyFilter("", "", "5");
    CHECK(v.view->chartScales().y.low >= 0);

    // A batch whose date does not read: the chart runs over places 1 to 2.
    Viewed places(header() + kB1 + batch(3, 9, "100", "0", "00", "06:00:00", "32/12/26"));
    const chart::Scales& placed = places.view->chartScales();
    CHECK(placed.x.low <= 1);
    CHECK(placed.x.high >= 2);
    CHECK(placed.x.high < 10);
}

TEST_CASE(
    "Export CSV writes the batches in the filter in the file's order, whole or not at "
    "all") {
    Viewed v(threeDownloads());
    v.view->sortBy(static_cast<int>(MixLogColumn::Actual));
    v.view->applyFilter("", "", "5");
    const fs::path target = v.dir.path() / "batches.csv";
    CHECK(v.view->exportCsv(target).empty());
    std::ifstream in(target, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), {}};
    std::string names;
    for (const auto name : mixLogColumnNames())
        names += (names.empty() ? "" : ",") + std::string(name);
    CHECK(csv == names + "\r\n" +
                     "5,2,1000,120.0,AUTO,121.0,2.1,6.5,0.45,0.0,1.0,0.0,0.0,10,20,30,60,04,00,"
                     "0,0,0,06:15:00,01/12/26\r\n"
                     "5,4,1000,120.0,AUTO,99.5,2.1,6.5,0.45,0.0,0.5,0.0,0.0,10,20,30,60,00,00,"
                     "0,0,0,08:00:00,30/11/26\r\n");
    CHECK(v.view->exportName() == "KorvaneMixLog.csv");

    // A folder that is not there: an error, and nothing left behind.
    const fs::path nowhere = v.dir.path() / "missing" / "batches.csv";
    CHECK_FALSE(v.view->exportCsv(nowhere).empty());
    CHECK_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_CASE(
    "a file that cannot be read says so; a view closed while it reads stops, and what it posted "
    "does nothing; a large file is read whole") {
    TempDir dir;
    PostQueue queue;
    {
        BatchView view(dir.path() / "absent.txt", queue.post());
        REQUIRE(queue.pumpUntil([&] { return view.state() != BatchView::State::Reading; }));
        CHECK(view.state() == BatchView::State::Failed);
        CHECK(view.summary().starts_with(utf8FromPath(dir.path() / "absent.txt") +
                                         " could not be read: "));
        CHECK(view.rowCount() == 0);
        CHECK(view.exportCsv(dir.path() / "x.csv") == batchtexts::kNothingToExport);
    }
    // About 15 MB, closed at once: the reading stops, and whatever it posted before does
    // nothing once the view has gone.
    const fs::path big = dir.path() / "big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        out << header();
        for (int i = 0; i < 100000; ++i)
            out << batch(i % 20, i, "120.0", "0.0", "00", "06:00:00", "01/12/26");
    }
    REQUIRE(fs::file_size(big) < 20'000'000);
    { BatchView view(big, queue.post()); }
    queue.runAll();
    // The same file read to its end: every batch a row, asked for by place.
    BatchView whole(big, queue.post());
    REQUIRE(queue.pumpUntil([&] { return whole.state() != BatchView::State::Reading; }));
    CHECK(whole.rowCount() == 100000);
    CHECK(whole.cell(99999, static_cast<int>(MixLogColumn::BatchNo)) == "99999");
}

TEST_CASE("View batches… opens the last downloaded file, else asks for one") {
    FormBench bench;
    bench.setup.jobs.mixLog = [](Transfer&, const fs::path&) { return Outcome::Success; };
    Form& form = bench.start();
    CHECK(form.caption(Control::CmdViewBatches) == "View batches\u2026");

    // Before any download: the open dialog in the backup folder, for text files; Cancel opens
    // nothing.
    form.CmdViewBatches_Click();
    REQUIRE(bench.view.openRequests.size() == 1);
    CHECK(bench.view.openRequests[0].folder == bench.dir.path());
    CHECK(bench.view.openRequests[0].filterPattern == "*.txt");
    CHECK(bench.view.batchesShown.empty());
    bench.view.openAnswer = bench.dir.path() / "older.txt";
    form.CmdViewBatches_Click();
    CHECK(bench.view.batchesShown == std::vector<fs::path>{bench.dir.path() / "older.txt"});

    // After a download: its file, without asking.
    bench.view.saveAnswer = bench.dir.path() / "plant.txt";
    form.CmdMixLog_Click();
    bench.waitForEnd();
    form.CmdViewBatches_Click();
    CHECK(bench.view.openRequests.size() == 2);
    CHECK(bench.view.batchesShown.back() == bench.dir.path() / "plant.txt");
}
