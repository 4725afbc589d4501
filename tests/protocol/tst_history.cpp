// The versions a backup keeps: every set a backup replaces goes, by renames only, into the
// folder's History, named by the time it was made; an identical set adds nothing; a failed
// run touches neither the set in place nor History; HistoryKeep removes only the oldest
// versions; and a commit cut off between any two of its moves is completed by the next run,
// with the previous set whole in History.
#include "pc/SafeFiles.h"
#include "protocol/FullBackup.h"
#include "protocol/RecipeBackup.h"
#include "store/BackupSet.h"
#include "store/CommitRecord.h"
#include "store/History.h"
#include "tests/protocol/KeptFiles.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using keptfiles::Entries;
using Lines = std::vector<std::string>;

namespace {

std::string sectionName(int n) {
    return std::to_string(n) + ".KVX";
}

// A controller whose sections hold what the test puts in `lines` ("section n" unless told),
// and whose recipes hold one value each, `recipeValue`; `silentAt` leaves that section
// unanswered.
struct Controller {
    std::map<int, std::string> lines;
    int silentAt = 0;
    std::string recipeValue = "5";

    std::string sectionText(int n) const {
        const auto it = lines.find(n);
        return it == lines.end() ? "section " + std::to_string(n) : it->second;
    }
    std::string answer(const std::string& sent) const {
        if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R') {
            const int n = sent[1] - '0';
            if (n == silentAt)
                return {};
            return "[\r" + sectionText(n) + "\r]\r";
        }
        if (sent.rfind("#R ", 0) == 0)
            return sent.substr(sent.size() - 2) == " 1" ? recipeValue + "\r" : std::string("?12\r");
        return {};
    }
    // The files a backup of it writes: each line ended by CR LF.
    Entries set() const {
        Entries out;
        for (int n = 1; n <= 9; ++n) {
            std::string bytes;
            for (const char c : sectionText(n) + "\r")
                bytes += c == '\r' ? std::string("\r\n") : std::string(1, c);
            out.emplace_back(sectionName(n), bytes);
        }
        return out;
    }
};

struct Run {
    Outcome outcome;
    Lines statuses;
    fs::path previousKept;  // what the end said of the set it replaced
};

Run backup(const fs::path& folder, const Controller& controller, int keep = 0) {
    ScriptedLine line;
    line.controller = [&](const std::string& sent) { return controller.answer(sent); };
    RecordingView view;
    view.folder = folder;
    Transfer t{line, view, Timing::production()};
    t.folder = view.folder;
    t.historyKeep = keep;
    const Outcome outcome = backupFullSet(t);
    return {outcome, view.statuses,
            view.events.empty() ? fs::path() : view.events.back().previousKept};
}

// Dates the set in `folder` to `age` before now, as if it had been made then.
void age(const fs::path& folder, std::chrono::hours hours) {
    const auto when = fs::file_time_type::clock::now() - hours;
    for (int n = 1; n <= 9; ++n) {
        if (fs::exists(folder / sectionName(n)))
            fs::last_write_time(folder / sectionName(n), when);
    }
    if (fs::exists(folder / "Recipes.KVX"))
        fs::last_write_time(folder / "Recipes.KVX", when);
}

std::vector<fs::path> historyEntries(const fs::path& folder) {
    return keptfiles::startingWith(folder / "History", "");
}

}  // namespace

TEST_CASE("Three backups: the set replaced is kept, an unchanged one adds nothing") {
    TempDir dir;
    Controller controller;
    controller.lines[6] = "a\rb\rc";
    const Entries first = controller.set();

    const Run made = backup(dir.path(), controller);
    REQUIRE(made.outcome == Outcome::Success);
    CHECK_FALSE(fs::exists(dir.path() / "History"));  // nothing was replaced
    CHECK(made.previousKept.empty());
    age(dir.path(), std::chrono::hours(48));
    const std::string firstName = history::stamp(*history::sectionSetTime(dir.path()));

    // Section 6 changes at its third line.
    controller.lines[6] = "a\rb\rd";
    const Entries second = controller.set();
    const Run replaced = backup(dir.path(), controller);
    REQUIRE(replaced.outcome == Outcome::Success);
    // The end names where the first set went.
    CHECK(replaced.previousKept == dir.path() / "History" / firstName);
    age(dir.path(), std::chrono::hours(24));

    // The third finds the same bytes: nothing moves, and it says since when.
    const std::string madeAt = history::shownTime(*history::sectionSetTime(dir.path()));
    const Run third = backup(dir.path(), controller);
    CHECK(third.outcome == Outcome::Success);
    CHECK(third.statuses.back() == "Successful backup - unchanged since " + madeAt);

    // The current set is the newest, History holds exactly the first set, byte for byte.
    Entries top = second;
    top.emplace_back("History", keptfiles::kFolderMark);
    CHECK(keptfiles::entries(dir.path()) == keptfiles::sorted(top));
    const auto versions = historyEntries(dir.path());
    REQUIRE(versions.size() == 1);
    CHECK(versions[0].filename().string() == firstName);
    CHECK(keptfiles::entries(versions[0]) == first);
    // The unchanged run kept the files in place, so their time still says when they came.
    CHECK(history::shownTime(*history::sectionSetTime(dir.path())) == madeAt);

    // The list names the change.
    const auto listed = history::versions(dir.path());
    REQUIRE(listed.size() == 2);
    CHECK(listed[0].name == "current");
    CHECK(listed[0].change == "section 6 changed");
    CHECK(listed[1].name == firstName);
    CHECK(listed[1].change == "first");
    CHECK(history::changedSections(versions[0], dir.path()) == std::vector<int>{6});
}

TEST_CASE("A backup that fails or is stopped touches neither the set nor History") {
    struct Row {
        const char* name;
        int silentAt;
        bool stop;
    };
    const Row rows[] = {
        {"section 4 unanswered", 4, false},
        {"section 9 unanswered", 9, false},
        {"stopped during section 5", 0, true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempDir dir;
        Controller controller;
        REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);
        controller.lines[2] = "changed";
        REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);
        const Entries before = keptfiles::entries(dir.path());
        const auto versions = historyEntries(dir.path());
        REQUIRE(versions.size() == 1);
        const Entries versionBefore = keptfiles::entries(versions[0]);

        controller.lines[3] = "changed too";
        controller.silentAt = row.silentAt;
        ScriptedLine line;
        line.controller = [&](const std::string& sent) {
            if (row.stop && sent == "#5R")
                line.stop = true;
            return controller.answer(sent);
        };
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        CHECK(backupFullSet(t) != Outcome::Success);

        // What the failed run kept aside is new; everything else is as it was.
        Entries after = keptfiles::entries(dir.path());
        std::erase_if(after,
                      [](const auto& e) { return e.first.rfind("Incomplete backup ", 0) == 0; });
        CHECK(after == before);
        CHECK(historyEntries(dir.path()) == versions);
        CHECK(keptfiles::entries(versions[0]) == versionBefore);
    }
}

TEST_CASE("HistoryKeep=2 after four changed backups keeps the two newest versions only") {
    TempDir dir;
    // What the user keeps under History is never touched.
    REQUIRE(fs::create_directories(dir.path() / "History" / "old sets"));
    REQUIRE(bytefiles::write(dir.path() / "History" / "notes.txt", "mine"));
    REQUIRE(bytefiles::write(dir.path() / "History" / "old sets" / "1.KVX", "mine"));

    Controller controller;
    std::vector<Entries> sets;
    std::vector<std::string> names;
    for (int k = 1; k <= 4; ++k) {
        controller.lines[1] = "backup " + std::to_string(k);
        sets.push_back(controller.set());
        REQUIRE(backup(dir.path(), controller, 2).outcome == Outcome::Success);
        age(dir.path(), std::chrono::hours(10 - k));
        names.push_back(history::stamp(*history::sectionSetTime(dir.path())));
    }
    // Sets 1 to 3 were replaced; the two newest of them stay.
    const auto versions = history::sectionVersions(dir.path());
    REQUIRE(versions.size() == 3);
    CHECK(versions[0].name == "current");
    CHECK(versions[1].name == names[2]);
    CHECK(versions[2].name == names[1]);
    CHECK(keptfiles::entries(versions[1].path) == sets[2]);
    CHECK(keptfiles::entries(versions[2].path) == sets[1]);
    CHECK_FALSE(fs::exists(dir.path() / "History" / names[0]));
    CHECK(bytefiles::read(dir.path() / "History" / "notes.txt") == "mine");
    CHECK(bytefiles::read(dir.path() / "History" / "old sets" / "1.KVX") == "mine");
    CHECK(keptfiles::entries(dir.path()).size() == 10);  // the set and History
}

TEST_CASE("Recipe backups keep the replaced recipe file as a version") {
    TempDir dir;
    auto recipes = [&](const std::string& value) {
        Controller controller;
        controller.recipeValue = value;
        ScriptedLine line;
        line.controller = [&](const std::string& sent) { return controller.answer(sent); };
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        const Outcome outcome = backupRecipes(t, 2);
        return Run{outcome, view.statuses, {}};
    };
    REQUIRE(recipes("5").outcome == Outcome::Success);
    age(dir.path(), std::chrono::hours(5));
    const std::string firstName =
        "Recipes " + history::stamp(*history::fileTime(dir.path() / "Recipes.KVX")) + ".KVX";
    REQUIRE(recipes("6").outcome == Outcome::Success);
    const std::string madeAt = history::shownTime(*history::fileTime(dir.path() / "Recipes.KVX"));
    const Run same = recipes("6");
    CHECK(same.statuses.back() == "Backup complete - unchanged since " + madeAt);

    CHECK(bytefiles::read(dir.path() / "Recipes.KVX") == "1\t6\r\n2\t6\r\n");
    const auto versions = historyEntries(dir.path());
    REQUIRE(versions.size() == 1);
    CHECK(versions[0].filename().string() == firstName);
    CHECK(bytefiles::read(versions[0]) == "1\t5\r\n2\t5\r\n");
    const auto listed = history::versions(dir.path());
    REQUIRE(listed.size() == 2);
    CHECK(listed[0].name == "Recipes.KVX");
    CHECK(listed[0].change == "recipes changed");
    CHECK(listed[1].name == firstName);
    CHECK(keptfiles::temporaries(dir.path()).empty());
}

TEST_CASE("A version name already taken gets a suffix; nothing is overwritten") {
    TempDir dir;
    Controller controller;
    REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);
    age(dir.path(), std::chrono::hours(3));
    const std::string name = history::stamp(*history::sectionSetTime(dir.path()));
    REQUIRE(fs::create_directories(dir.path() / "History" / name));
    REQUIRE(bytefiles::write(dir.path() / "History" / name / "1.KVX", "there before"));

    controller.lines[1] = "new";
    REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);

    CHECK(bytefiles::read(dir.path() / "History" / name / "1.KVX") == "there before");
    CHECK(keptfiles::entries(dir.path() / "History" / (name + " (2)")) == Controller{}.set());
}

TEST_CASE("Version names: only the program's own are versions") {
    struct Row {
        const char* name;
        bool section;
        bool recipes;
    };
    const Row rows[] = {
        {"2026-03-02 101500", true, false},
        {"2026-03-02 101500 (2)", true, false},
        {"2026-03-02 101500 (12)", true, false},
        {"2026-03-02 101500 (0)", false, false},
        {"2026-03-02 101500 (x)", false, false},
        {"2026-03-02 1015", false, false},
        {"2026-03-02 101500 copy", false, false},
        {"old sets", false, false},
        {"Recipes 2026-03-02 101500.KVX", false, true},
        {"Recipes 2026-03-02 101500 (3).KVX", false, true},
        {"Recipes 2026-03-02 101500.kvx", false, false},
        {"Recipes.KVX", false, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CHECK(history::isVersionName(row.name) == row.section);
        CHECK(history::isRecipeVersionName(row.name) == row.recipes);
    }
}

// ---- A commit cut off between its moves --------------------------------------------------------

namespace {

// A folder with the old set in place and nine new sections received beside it.
struct Commit {
    TempDir dir;
    Entries old = Controller{{{1, "old 1"}, {6, "old 6"}}}.set();
    Entries fresh = Controller{{{1, "new 1"}, {6, "new 6"}}}.set();

    Commit() {
        for (const auto& [name, bytes] : old)
            REQUIRE(bytefiles::write(dir.path() / name, bytes));
        age(dir.path(), std::chrono::hours(2));
    }
    std::string versionName() const { return history::stamp(*history::sectionSetTime(dir.path())); }
    void receive(SectionSet& set) const {
        for (int n = 1; n <= 9; ++n) {
            REQUIRE(bytefiles::write(set.temporary(n), fresh[n - 1].second));
            set.markReceived(n);
        }
        set.keepPreviousInHistory();
    }
    // The folder is whole again: the new set in place, the old one as a version, nothing else.
    void checkCompleted(const std::string& version) const {
        Entries top = fresh;
        top.emplace_back("History", keptfiles::kFolderMark);
        CHECK(keptfiles::entries(dir.path()) == keptfiles::sorted(top));
        CHECK(keptfiles::entries(dir.path() / "History" / version) == old);
    }
};

}  // namespace

// The commit is eighteen moves: nine old sections into History, then nine new ones into
// place. The k-th move fails; then the next run completes it from the record.
TEST_CASE("A commit with History cut off at any move is completed by the next run") {
    for (const int failing : {1, 2, 9, 10, 14, 18}) {
        CAPTURE(failing);
        Commit c;
        const std::string version = c.versionName();
        {
            SectionSet set(c.dir.path());
            c.receive(set);
            int moves = 0;
            set.setReplaceStep([&](const fs::path& from, const fs::path& to) {
                return ++moves != failing && replaceFile(from, to);
            });
            const auto result = set.commit();
            CHECK_FALSE(result.done);
            CHECK(result.waiting == (failing > 1));
            CHECK(result.moved == std::max(0, failing - 10));
            if (failing == 1) {
                // Nothing moved: no record, the old set whole, History empty.
                CHECK_FALSE(fs::exists(c.dir.path() / commitrecord::kFileName));
                for (const auto& [name, bytes] : c.old)
                    CHECK(bytefiles::read(c.dir.path() / name) == bytes);
                CHECK(historyEntries(c.dir.path()).empty());
                continue;
            }
        }
        // Whatever moved is where it went; nothing of the old set is lost meanwhile.
        for (int n = 1; n <= 9; ++n) {
            const fs::path kept = c.dir.path() / "History" / version / sectionName(n);
            const bool inHistory = n < failing;
            CHECK(fs::exists(kept) == inHistory);
            if (!inHistory)
                CHECK(bytefiles::read(c.dir.path() / sectionName(n)) == c.old[n - 1].second);
        }
        CHECK(finishInterruptedCommit(c.dir.path()).state == CommitFinish::State::Finished);
        c.checkCompleted(version);
    }
}

#ifndef _WIN32
// The process killed outright between two renames (no code of it runs after): whatever the
// point, the next run in the folder completes the new set and the old one is whole in History.
TEST_CASE("A backup process killed during its commit: the next run completes it") {
    for (const int killedAt : {1, 4, 9, 10, 13, 18}) {
        CAPTURE(killedAt);
        Commit c;
        const std::string version = c.versionName();
        const pid_t child = ::fork();
        REQUIRE(child >= 0);
        if (child == 0) {
            SectionSet set(c.dir.path());
            c.receive(set);
            int moves = 0;
            set.setReplaceStep([&](const fs::path& from, const fs::path& to) {
                if (++moves == killedAt)
                    ::_exit(9);  // before this move, as a kill would leave it
                return replaceFile(from, to);
            });
            set.commit();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        REQUIRE(WIFEXITED(status));
        REQUIRE(WEXITSTATUS(status) == 9);
        CHECK(fs::exists(c.dir.path() / commitrecord::kFileName));

        // A backup run meets it first and completes it before it reads anything.
        Controller controller{{{1, "new 1"}, {6, "new 6"}}};
        const Run next = backup(c.dir.path(), controller);
        CHECK(next.outcome == Outcome::Success);
        CHECK(next.statuses.back().rfind("Successful backup - unchanged since ", 0) == 0);
        c.checkCompleted(version);
    }
}
#endif

// A record written before versions were kept (no moves into History) is still carried out.
TEST_CASE("A commit record without History moves is completed as before") {
    Commit c;
    std::vector<commitrecord::Move> moves;
    for (int n = 1; n <= 9; ++n) {
        const std::string temporary = "~korvane-section-" + std::to_string(n) + "-dead-1-0.tmp";
        moves.push_back({temporary, sectionName(n)});
        if (n > 4)
            REQUIRE(bytefiles::write(c.dir.path() / temporary, c.fresh[n - 1].second));
        else
            REQUIRE(bytefiles::write(c.dir.path() / sectionName(n), c.fresh[n - 1].second));
    }
    std::string error;
    REQUIRE(commitrecord::write(c.dir.path(), moves, error));
    CHECK(bytefiles::read(c.dir.path() / commitrecord::kFileName).find("keep") ==
          std::string::npos);
    CHECK(finishInterruptedCommit(c.dir.path()).state == CommitFinish::State::Finished);
    CHECK(keptfiles::entries(c.dir.path()) == c.fresh);
}

// ---- Clocks set wrong --------------------------------------------------------------------

namespace {

// A version folder under History holding one section, kept `hoursAgo` hours before now (its
// folder's own time: when its files were moved in). Where a folder's time cannot be set (the
// C++ library under Windows), the order the folders are made in stands for it: callers make
// them in the order they were kept, a moment apart.
void keptVersion(const fs::path& folder, const std::string& name, int hoursAgo) {
    const fs::path version = folder / "History" / name;
    REQUIRE(fs::create_directories(version));
    REQUIRE(bytefiles::write(version / "1.KVX", name + "\r\n"));
    std::error_code ec;
    fs::last_write_time(version, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo),
                        ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<std::string> versionNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& v : history::sectionVersions(folder))
        names.push_back(v.name);
    return names;
}

}  // namespace

// Names are the times the sets were made, by whatever clock made them; pruning keeps the
// version the run has just made whatever its name says, then the others in the order they
// were kept. Each row: the versions (name, kept hours ago; the last one is the run's own),
// HistoryKeep, and the names that stay.
TEST_CASE("Pruning keeps the version just made and orders the rest by when they were kept") {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, int>> versions;
        int keep;
        std::vector<std::string> stay;
    };
    const Row rows[] = {
        {"a version from a PC whose clock was ahead",
         {{"2030-01-01 000000", 5}, {"2026-12-17 100000", 0}},
         1,
         {"2026-12-17 100000"}},
        {"a set dated ahead, kept earlier",
         {{"2027-06-01 000000", 3}, {"2026-12-01 000000", 2}, {"2026-12-17 100000", 0}},
         2,
         {"2026-12-17 100000", "2026-12-01 000000"}},
        {"the clock turned back between two backups",
         {{"2026-12-17 120000", 1}, {"2026-12-17 110000", 0}},
         1,
         {"2026-12-17 110000"}},
        {"clocks right: the newest names stay",
         {{"2026-12-15 100000", 48}, {"2026-12-16 100000", 24}, {"2026-12-17 100000", 0}},
         2,
         {"2026-12-17 100000", "2026-12-16 100000"}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempDir dir;
        for (const auto& [name, hoursAgo] : row.versions)
            keptVersion(dir.path(), name, hoursAgo);
        history::prune(dir.path(), row.keep, row.versions.back().first);
        std::vector<std::string> stay = versionNames(dir.path());
        std::sort(stay.begin(), stay.end());
        std::vector<std::string> expected = row.stay;
        std::sort(expected.begin(), expected.end());
        CHECK(stay == expected);
    }
}

// The whole run: a version from the future under History, HistoryKeep=1, a changed backup.
// The set it replaced stays in History; the version from the future goes.
TEST_CASE("A changed backup with HistoryKeep=1 keeps the set it replaced, whatever the names") {
    TempDir dir;
    Controller controller;
    REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);
    const Entries replaced = controller.set();
    keptVersion(dir.path(), "2030-01-01 000000", 1);
    const std::string version = history::stamp(*history::sectionSetTime(dir.path()));
    controller.lines[4] = "changed";
    const Run run = backup(dir.path(), controller, 1);
    CHECK(run.outcome == Outcome::Success);
    CHECK(keptfiles::entries(dir.path() / "History" / version) == replaced);
    CHECK_FALSE(fs::exists(dir.path() / "History" / "2030-01-01 000000"));
}

// ---- Nothing outside the folder ----------------------------------------------------------

#ifndef _WIN32
// History as a link out of the folder: a backup is refused before anything is sent, and
// neither the listing nor pruning looks through it; a record naming History targets through
// it (or through a version folder that is a link) is refused, nothing moved.
TEST_CASE("History or a version folder that is a link is never gone through") {
    TempDir dir;
    TempDir outside;
    Controller controller;
    REQUIRE(backup(dir.path(), controller).outcome == Outcome::Success);
    const Entries set = controller.set();
    for (const char* name : {"2026-01-01 000000", "2026-01-02 000000"}) {
        REQUIRE(fs::create_directories(outside.path() / name));
        REQUIRE(bytefiles::write(outside.path() / name / "1.KVX", "theirs\r\n"));
    }
    const Entries outsideBefore = keptfiles::entries(outside.path());
    fs::create_directory_symlink(outside.path(), dir.path() / "History");

    controller.lines[2] = "changed";
    const Run run = backup(dir.path(), controller, 1);
    CHECK(run.outcome == Outcome::NotStarted);
    CHECK(run.statuses == Lines{"Error - " + (dir.path() / "History").string() +
                                " is a link or not a folder - History must be a folder inside "
                                "the backup folder - nothing sent"});
    CHECK(versionNames(dir.path()) == std::vector<std::string>{"current"});
    CHECK(history::prune(dir.path(), 1) == 0);
    CHECK(keptfiles::entries(outside.path()) == outsideBefore);

    // A crafted record that keeps 1.KVX and 2.KVX "in History": nothing leaves the folder.
    const auto craft = [&] {
        std::vector<commitrecord::Move> moves;
        for (int n = 1; n <= 2; ++n)
            moves.push_back({sectionName(n), "History/2026-03-03 000000/" + sectionName(n), true});
        std::string error;
        REQUIRE(commitrecord::write(dir.path(), moves, error));
    };
    craft();
    CHECK(finishInterruptedCommit(dir.path()).state == CommitFinish::State::Failed);
    CHECK(keptfiles::entries(outside.path()) == outsideBefore);
    for (const auto& [name, bytes] : set)
        CHECK(bytefiles::read(dir.path() / name) == bytes);

    // History a folder, its version folder a link out.
    fs::remove(dir.path() / "History");
    fs::create_directory(dir.path() / "History");
    fs::create_directory_symlink(outside.path() / "2026-01-01 000000",
                                 dir.path() / "History" / "2026-03-03 000000");
    CHECK(finishInterruptedCommit(dir.path()).state == CommitFinish::State::Failed);
    CHECK(keptfiles::entries(outside.path()) == outsideBefore);
    for (const auto& [name, bytes] : set)
        CHECK(bytefiles::read(dir.path() / name) == bytes);
}
#endif
