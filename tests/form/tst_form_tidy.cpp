// "Tidy incomplete backups…": which folders are listed, that only those go (into the trash,
// or deleted where there is none), and that nothing outside the backup folder, no link and no
// folder changed since the list was shown is ever touched.
#include "form/FormTexts.h"
#include "form/IncompleteBackups.h"
#include "pc/Utf8Text.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path& file, const std::string& bytes = "line\r\n") {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// A folder as a stopped backup keeps it.
fs::path kept(const fs::path& backup, const std::string& name,
              const std::vector<std::string>& files) {
    const fs::path folder = backup / name;
    fs::create_directory(folder);
    for (const std::string& f : files)
        put(folder / f);
    return folder;
}

std::vector<std::string> names(const std::vector<IncompleteBackup>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.name);
    return out;
}

bool canLink(const fs::path& dir) {
    std::error_code ec;
    fs::create_directory_symlink(dir, dir / "probe-link", ec);
    if (ec)
        return false;
    fs::remove(dir / "probe-link");
    return true;
}

// The trash of this test's own (XDG_DATA_HOME), put back when the test ends.
struct OwnTrash {
    std::string before;
    bool had = false;
    explicit OwnTrash(const fs::path& data) {
        if (const char* v = std::getenv("XDG_DATA_HOME")) {
            had = true;
            before = v;
        }
#ifndef _WIN32
        fs::create_directories(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
#else
        (void)data;  // the Recycle Bin is the system's own
#endif
    }
    ~OwnTrash() {
#ifndef _WIN32
        if (had)
            setenv("XDG_DATA_HOME", before.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
#endif
    }
};

}  // namespace

TEST_CASE("tidy: only the folders a stopped backup keeps are listed, oldest first") {
    TempDir dir;
    const fs::path backup = dir.path() / "backup";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(backup);
    fs::create_directories(outside);
    put(outside / "1.KVX", "not ours\r\n");
    put(backup / "1.KVX");
    kept(backup, "Incomplete backup 2026-12-18 090000 (2)", {"1.KVX"});
    kept(backup, "Incomplete backup 2026-12-17 140109", {"1.KVX", "2.KVX", "3 (incomplete).KVX"});
    kept(backup, "Incomplete backup 2026-12-19 101010", {});
    // Look-alikes, each left out.
    kept(backup, "Incomplete backup yesterday", {"1.KVX"});
    kept(backup, "Incomplete backup 2026-12-20 101010 (x)", {"1.KVX"});
    kept(backup, "Incomplete backup 2026-12-21 101010", {"1.KVX", "notes.txt"});
    kept(backup, "Incomplete backup 2026-12-22 101010", {"10.KVX"});
    fs::create_directories(backup / "Incomplete backup 2026-12-23 101010" / "1.KVX");
    put(backup / "Incomplete backup 2026-12-24 101010");  // a file, not a folder
    kept(backup, "History", {"1.KVX"});
    std::vector<std::string> expected = {
        "Incomplete backup 2026-12-17 140109",
        "Incomplete backup 2026-12-18 090000 (2)",
        "Incomplete backup 2026-12-19 101010",
    };
    if (canLink(dir.path())) {
        // A link named like one, to a folder that looks like one, and a kept file that is a
        // link out of the folder.
        fs::create_directory_symlink(outside, backup / "Incomplete backup 2026-12-25 101010");
        const fs::path linked = kept(backup, "Incomplete backup 2026-12-26 101010", {"1.KVX"});
        fs::create_symlink(outside / "1.KVX", linked / "2.KVX");
    }

    const std::vector<IncompleteBackup> rows = listIncompleteBackups(backup);
    CHECK(names(rows) == expected);
    REQUIRE(rows.size() == 3);
    CHECK(rows[0].sections == "1, 2, 3 (cut short)");
    CHECK(rows[0].made == "2026-12-17 14:01:09");
    CHECK(rows[1].sections == "1");
    CHECK(rows[2].sections == "nothing");
    CHECK(listIncompleteBackups(dir.path() / "gone").empty());
}

TEST_CASE("tidy: the ticked folders go, and nothing else") {
    TempDir dir;
    const fs::path backup = dir.path() / "backup";
    fs::create_directories(backup);
    put(backup / "1.KVX", "the backup\r\n");
    const fs::path a =
        kept(backup, "Incomplete backup 2026-12-17 140109", {"1.KVX", "2 (incomplete).KVX"});
    const fs::path b = kept(backup, "Incomplete backup 2026-12-18 140109", {"1.KVX"});
    const std::vector<IncompleteBackup> rows = listIncompleteBackups(backup);
    REQUIRE(rows.size() == 2);

    const TidyResult result = tidyIncompleteBackups(backup, {rows[0]}, Disposal::Delete);
    CHECK(result.deleted == 1);
    CHECK(result.trashed == 0);
    CHECK(result.leftAlone.empty());
    CHECK_FALSE(fs::exists(a));
    CHECK(fs::exists(b / "1.KVX"));
    CHECK(fs::exists(backup / "1.KVX"));
    CHECK(tidySummary(result) == "1 incomplete backup deleted");
    // A folder already gone is said so, and nothing else happens.
    const TidyResult again = tidyIncompleteBackups(backup, {rows[0]}, Disposal::Delete);
    CHECK(again.deleted == 0);
    REQUIRE(again.leftAlone.size() == 1);
    CHECK(tidySummary(again) ==
          "Nothing was tidied away\nIncomplete backup 2026-12-17 140109: changed since it was "
          "listed - left as it is");
}

// What may happen while the list is shown: the folder swapped for a link to another folder,
// or for another folder of the same name, or given a file that is not a backup's. Each is
// left as it is, and what lies behind the link is never touched.
TEST_CASE("tidy: a folder changed while the list was shown is left alone") {
    struct Case {
        std::string name;
        std::function<void(const fs::path& folder, const fs::path& outside)> change;
        bool needsLinks;
    };
    const std::vector<Case> cases = {
        {"swapped for a link to a folder outside",
         [](const fs::path& folder, const fs::path& outside) {
             fs::remove_all(folder);
             fs::create_directory_symlink(outside, folder);
         },
         true},
        {"swapped for another folder of the same name",
         [](const fs::path& folder, const fs::path&) {
             const fs::path other = folder.parent_path() / "other";
             fs::create_directory(other);
             put(other / "1.KVX", "someone else's\r\n");
             fs::remove_all(folder);
             fs::rename(other, folder);
         },
         false},
        {"a kept file taken away",
         [](const fs::path& folder, const fs::path&) { fs::remove(folder / "1.KVX"); }, false},
        {"a file that is no backup's put in",
         [](const fs::path& folder, const fs::path&) { put(folder / "report.doc"); }, false},
        {"a kept file replaced by a link out",
         [](const fs::path& folder, const fs::path& outside) {
             fs::remove(folder / "1.KVX");
             fs::create_symlink(outside / "1.KVX", folder / "1.KVX");
         },
         true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        TempDir dir;
        if (c.needsLinks && !canLink(dir.path()))
            continue;
        const fs::path backup = dir.path() / "backup";
        const fs::path outside = dir.path() / "outside";
        fs::create_directories(backup);
        fs::create_directories(outside);
        put(outside / "1.KVX", "not ours\r\n");
        const fs::path folder = kept(backup, "Incomplete backup 2026-12-17 140109", {"1.KVX"});
        const std::vector<IncompleteBackup> rows = listIncompleteBackups(backup);
        REQUIRE(rows.size() == 1);
        c.change(folder, outside);
        for (const Disposal d : {Disposal::Delete, Disposal::TrashElseDelete}) {
            const TidyResult result = tidyIncompleteBackups(backup, rows, d);
            CHECK(result.deleted + result.trashed == 0);
            CHECK(result.leftAlone.size() == 1);
        }
        CHECK(fs::exists(fs::symlink_status(folder)));
        CHECK(fs::exists(outside / "1.KVX"));
        std::ifstream in(outside / "1.KVX", std::ios::binary);
        CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == "not ours\r\n");
    }
}

#ifndef _WIN32
// Where the user's trash is on the same disk, a folder goes there with its .trashinfo, so the
// desktop's trash can put it back.
TEST_CASE("tidy: into the user's trash, with where it came from") {
    TempDir dir;
    OwnTrash trash(dir.path() / "data");
    const fs::path backup = dir.path() / "plant 7";
    fs::create_directories(backup);
    const std::string name = "Incomplete backup 2026-12-17 140109";
    kept(backup, name, {"1.KVX"});
    const std::vector<IncompleteBackup> rows = listIncompleteBackups(backup);
    REQUIRE(rows.size() == 1);
    const TidyResult result = tidyIncompleteBackups(backup, rows);
    CHECK(result.trashed == 1);
    CHECK_FALSE(fs::exists(backup / name));
    const fs::path files = dir.path() / "data" / "Trash" / "files";
    CHECK(fs::exists(files / name / "1.KVX"));
    std::ifstream in(dir.path() / "data" / "Trash" / "info" / (name + ".trashinfo"));
    const std::string info(std::istreambuf_iterator<char>(in), {});
    CHECK(info.rfind("[Trash Info]\nPath=", 0) == 0);
    CHECK(info.find("/plant%207/Incomplete%20backup%202026-12-17%20140109\n") != std::string::npos);
    CHECK(info.find("\nDeletionDate=") != std::string::npos);
    CHECK(tidySummary(result) == "1 incomplete backup moved to the trash");

    // A second one of the same name takes a free name in the trash; the first stays.
    kept(backup, name, {"2.KVX"});
    CHECK(tidyIncompleteBackups(backup, listIncompleteBackups(backup)).trashed == 1);
    CHECK(fs::exists(files / name / "1.KVX"));
    CHECK(fs::exists(files / (name + " 2") / "2.KVX"));
}
#endif

TEST_CASE("tidy from the Options menu: the list, the ticked rows, what the message says") {
    FormBench bench;
    OwnTrash trash(bench.dir.path() / "data");
    Form& form = bench.start();
    bench.view.messages.clear();

    form.MnuTidy_Click();
    CHECK(bench.view.messages == std::vector<std::string>{formtexts::kNoIncompleteBackups});
    CHECK(bench.view.tidyShown.empty());

    const fs::path a = kept(bench.dir.path(), "Incomplete backup 2026-12-17 140109", {"1.KVX"});
    const fs::path b = kept(bench.dir.path(), "Incomplete backup 2026-12-18 140109", {"1.KVX"});
    // Cancel: nothing goes, nothing is said.
    bench.view.messages.clear();
    bench.view.tidyAnswer.reset();
    form.MnuTidy_Click();
    REQUIRE(bench.view.tidyShown.size() == 1);
    REQUIRE(bench.view.tidyShown[0].size() == 2);
    CHECK(bench.view.tidyShown[0][1].name == "Incomplete backup 2026-12-18 140109");
    CHECK(bench.view.tidyShown[0][1].made == "2026-12-18 14:01:09");
    CHECK(bench.view.messages.empty());
    CHECK(fs::exists(a));

    // The second row ticked, and an index that is no row's (ignored).
    bench.view.tidyAnswer = std::vector<int>{1, 7};
    form.MnuTidy_Click();
    CHECK(fs::exists(a));
    CHECK_FALSE(fs::exists(b));
    REQUIRE(bench.view.messages.size() == 1);
    CHECK(bench.view.messages[0].find("1 incomplete backup ") == 0);
}
