// The backup folder shared by runs: one run at a time (the folder lock), a Full set's commit
// that survives being cut off, and a write that fails named in the system's words.
#include "pc/FolderLock.h"
#include "pc/SafeFiles.h"
#include "protocol/Compare.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/BackupSet.h"
#include "store/CommitRecord.h"
#include "store/FolderClaim.h"
#include "tests/protocol/KeptFiles.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

namespace fs = std::filesystem;
using keptfiles::Entries;
using Lines = std::vector<std::string>;

namespace {

std::string sectionName(int n) {
    return std::to_string(n) + ".KVX";
}

Entries setOf(const std::string& word) {
    Entries out;
    for (int n = 1; n <= 9; ++n)
        out.emplace_back(sectionName(n), word + " " + std::to_string(n) + "\r\n");
    return out;
}

void writeEntries(const fs::path& folder, const Entries& files) {
    for (const auto& [name, bytes] : files)
        REQUIRE(bytefiles::write(folder / name, bytes));
}

// A controller for every transfer: each section read gets "[", its one line and "]", each
// section write and each parameter write is taken, each recipe has one value.
std::string anyController(const std::string& sent) {
    if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R')
        return std::string("[\rsection ") + sent[1] + "\r]\r";
    if (sent == ">")
        return "!\r";
    if (sent.rfind("#R ", 0) == 0)
        return sent.size() > 6 && sent.substr(sent.size() - 2) == " 1" ? "5\r" : "?12\r";
    return {};
}

}  // namespace

// ---- One run per folder ----------------------------------------------------------------------

TEST_CASE("Folder lock: one holder at a time, free again when let go") {
    TempDir dir;
    {
        const FolderLock first(dir.path());
        REQUIRE(first.state() == FolderLock::State::Held);
        CHECK(fs::exists(dir.path() / FolderLock::kFileName));
        const FolderLock second(dir.path());
        CHECK(second.state() == FolderLock::State::Busy);
    }
    // Let go: the next run takes it, and nothing is left in the folder after it.
    {
        const FolderLock again(dir.path());
        CHECK(again.state() == FolderLock::State::Held);
    }
    CHECK(keptfiles::entries(dir.path()).empty());
    // Readers (comparisons) share it with each other, never with a writer; the last reader to
    // let go leaves nothing behind.
    {
        const FolderLock reader(dir.path(), FolderLock::Use::Shared);
        REQUIRE(reader.state() == FolderLock::State::Held);
        {
            const FolderLock secondReader(dir.path(), FolderLock::Use::Shared);
            CHECK(secondReader.state() == FolderLock::State::Held);
            CHECK(FolderLock(dir.path()).state() == FolderLock::State::Busy);
        }
        CHECK(FolderLock(dir.path()).state() == FolderLock::State::Busy);
        CHECK(fs::exists(dir.path() / FolderLock::kFileName));
    }
    {
        const FolderLock writer(dir.path());
        REQUIRE(writer.state() == FolderLock::State::Held);
        CHECK(FolderLock(dir.path(), FolderLock::Use::Shared).state() == FolderLock::State::Busy);
    }
    CHECK(keptfiles::entries(dir.path()).empty());
    // No folder, no lock file: nothing to hold.
    const FolderLock none(dir.path() / "missing");
    CHECK(none.state() == FolderLock::State::NoFolder);
}

#ifndef _WIN32
// Another process holds the folder; once it is killed (no chance to clean up), the lock is
// free at once although its file stays.
TEST_CASE("Folder lock: held by another process, free once that process is killed") {
    TempDir dir;
    int ready[2];
    REQUIRE(::pipe(ready) == 0);
    const pid_t child = ::fork();
    REQUIRE(child >= 0);
    if (child == 0) {
        const FolderLock lock(dir.path());
        const char state = lock.state() == FolderLock::State::Held ? 'H' : 'x';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    REQUIRE(::read(ready[0], &state, 1) == 1);
    ::close(ready[0]);
    CHECK(state == 'H');
    {
        const FolderLock mine(dir.path());
        CHECK(mine.state() == FolderLock::State::Busy);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    CHECK(fs::exists(dir.path() / FolderLock::kFileName));
    const FolderLock after(dir.path());
    CHECK(after.state() == FolderLock::State::Held);
}
#endif

// Every run that reads or writes the backup folder is refused at once while another run has
// it: nothing asked, nothing sent, nothing in the folder changed.
TEST_CASE("Every transfer in a folder another run holds is refused, nothing sent") {
    struct Row {
        const char* name;
        std::function<Outcome(Transfer&)> run;
    };
    const Row rows[] = {
        {"backup", [](Transfer& t) { return backupFullSet(t); }},
        {"restore", [](Transfer& t) { return restoreFullSet(t); }},
        {"restore --verify", [](Transfer& t) { return restoreFullSetVerified(t); }},
        {"compare", [](Transfer& t) { return compareFullSet(t); }},
        {"recipes backup", [](Transfer& t) { return backupRecipes(t, 3); }},
        {"recipes restore", [](Transfer& t) { return restoreRecipes(t); }},
        {"recipes restore --verify", [](Transfer& t) { return restoreRecipesVerified(t); }},
        {"compare recipes", [](Transfer& t) { return compareRecipeFile(t, 3); }},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempDir dir;
        writeEntries(dir.path(), setOf("old"));
        writeEntries(dir.path(), {{"Recipes.KVX", "1\t5\r\n"}});
        const FolderLock other(dir.path());
        REQUIRE(other.state() == FolderLock::State::Held);
        const Entries before = keptfiles::entries(dir.path());
        ScriptedLine line;
        line.controller = anyController;
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;

        CHECK(row.run(t) == Outcome::NotStarted);

        CHECK(view.statuses == Lines{"Another backup or restore is using " + dir.path().string()});
        CHECK(line.sent().empty());
        CHECK(view.questions.empty());
        CHECK_FALSE(view.endedWell());
        CHECK(keptfiles::entries(dir.path()) == before);
    }
}

// A run that has the folder holds it until it returns, and lets it go then.
TEST_CASE("A backup holds its folder for the whole run and lets it go at the end") {
    TempDir dir;
    ScriptedLine line;
    std::vector<bool> busyDuring;
    line.controller = [&](const std::string& sent) {
        if (sent == "#5R")
            busyDuring.push_back(FolderLock(dir.path()).state() == FolderLock::State::Busy);
        return anyController(sent);
    };
    RecordingView view;
    view.folder = dir.path();
    Transfer t{line, view, Timing::production()};
    t.folder = view.folder;
    REQUIRE(backupFullSet(t) == Outcome::Success);
    CHECK(busyDuring == std::vector<bool>{true});
    CHECK(FolderLock(dir.path()).state() == FolderLock::State::Held);
    CHECK(keptfiles::temporaries(dir.path()).empty());
}

// ---- A commit cut off between its moves -------------------------------------------------------

// Nine received sections moved into place with the k-th move failing, as a process killed
// between two moves leaves them (the record, then moves 1 to k-1 done). The next run finishes
// the set from the record.
TEST_CASE("A commit cut off at any move is finished by the next run") {
    for (const int failing : {1, 2, 5, 9}) {
        CAPTURE(failing);
        TempDir dir;
        writeEntries(dir.path(), setOf("old"));
        const Entries fresh = setOf("new");
        {
            SectionSet set(dir.path());
            for (int n = 1; n <= 9; ++n) {
                REQUIRE(bytefiles::write(set.temporary(n), fresh[n - 1].second));
                set.markReceived(n);
            }
            int moves = 0;
            set.setReplaceStep([&](const fs::path& from, const fs::path& to) {
                if (++moves == failing)
                    return false;
                return replaceFile(from, to);
            });
            const SectionSet::CommitResult result = set.commit();
            CHECK_FALSE(result.done);
            CHECK(result.moved == failing - 1);
            CHECK(result.waiting == (failing > 1));
            CHECK(result.failure.rfind("could not move " + set.temporary(failing).string() +
                                           " to " + sectionName(failing),
                                       0) == 0);
            if (failing == 1) {
                // Nothing moved: no record, the old set whole; the caller keeps the new aside.
                CHECK_FALSE(fs::exists(dir.path() / commitrecord::kFileName));
                CHECK(bytefiles::read(dir.path() / "1.KVX") == "old 1\r\n");
                continue;
            }
            CHECK(fs::exists(dir.path() / commitrecord::kFileName));
        }
        // The set object is gone; what the record names is still there.
        for (int n = 1; n <= 9; ++n) {
            const std::string expected = (n < failing ? fresh : setOf("old"))[n - 1].second;
            CHECK(bytefiles::read(dir.path() / sectionName(n)) == expected);
        }

        const CommitFinish finished = finishInterruptedCommit(dir.path());
        CHECK(finished.state == CommitFinish::State::Finished);
        CHECK(keptfiles::entries(dir.path()) == fresh);
        // Nothing more to do the time after.
        CHECK(finishInterruptedCommit(dir.path()).state == CommitFinish::State::None);
    }
}

// Runs that meet a cut-off commit: each finishes it first, then does its own work on the
// finished set.
TEST_CASE("Backup, restore and compare each finish a cut-off commit first") {
    struct Row {
        const char* name;
        std::function<Outcome(Transfer&)> run;
        Outcome outcome;
    };
    const Row rows[] = {
        {"backup", [](Transfer& t) { return backupFullSet(t); }, Outcome::Success},
        {"restore", [](Transfer& t) { return restoreFullSet(t); }, Outcome::Success},
        {"compare", [](Transfer& t) { return compareFullSet(t); }, Outcome::Failed},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempDir dir;
        writeEntries(dir.path(), setOf("old"));
        // The state a process killed after the third move leaves.
        std::vector<commitrecord::Move> moves;
        for (int n = 1; n <= 9; ++n) {
            const std::string temporary = "~korvane-section-" + std::to_string(n) + "-dead-1-0.tmp";
            moves.push_back({temporary, sectionName(n)});
            REQUIRE(bytefiles::write(dir.path() / (n <= 3 ? sectionName(n) : temporary),
                                     "new " + std::to_string(n) + "\r\n"));
        }
        std::string error;
        REQUIRE(commitrecord::write(dir.path(), moves, error));
        ScriptedLine line;
        std::vector<Entries> whenAsked;
        line.controller = [&](const std::string& sent) {
            if (whenAsked.empty()) {
                // The backup's own first temporary file aside.
                Entries now = keptfiles::entries(dir.path());
                std::erase_if(now, [](const auto& e) {
                    return e.first.rfind("~korvane-section-1-", 0) == 0;
                });
                whenAsked.push_back(now);
            }
            return anyController(sent);
        };
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;

        CHECK(row.run(t) == row.outcome);

        REQUIRE(whenAsked.size() == 1);
        Entries finished = setOf("new");
        finished.emplace_back(FolderLock::kFileName, "");
        CHECK(whenAsked[0] == keptfiles::sorted(finished));
        CHECK(keptfiles::temporaries(dir.path()).empty());
        if (std::string(row.name) == "restore")
            CHECK(line.sent().find("new 4\r\n") != std::string::npos);
    }
}

// A record that cannot be carried out: the runs that would send the folder's set refuse it
// and say why; the record stays for the user to see to.
TEST_CASE("A cut-off commit that cannot be finished refuses every Full run") {
    struct Row {
        const char* name;
        std::string record;  // empty: made from the moves
        int missing;         // a temporary file named but gone (0: none)
        std::string causeStart;
    };
    const Row rows[] = {
        {"a record cut short", "korvane commit\n~korvane-section-1-x.tmp\t1.KVX\n", 0,
         " is not a record this program wrote"},
        {"a record naming a file outside the folder", "korvane commit\n../1.KVX\t1.KVX\nend\n", 0,
         " is not a record this program wrote"},
        {"a temporary file gone after one still to move", "", 6, " is missing"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        TempDir dir;
        writeEntries(dir.path(), setOf("old"));
        if (!row.record.empty()) {
            REQUIRE(bytefiles::write(dir.path() / commitrecord::kFileName, row.record));
        } else {
            std::vector<commitrecord::Move> moves;
            for (int n = 1; n <= 9; ++n) {
                const std::string temporary = "~korvane-section-" + std::to_string(n) + "-x.tmp";
                moves.push_back({temporary, sectionName(n)});
                if (n >= 3 && n != row.missing)
                    REQUIRE(bytefiles::write(dir.path() / temporary, "new\r\n"));
            }
            std::string error;
            REQUIRE(commitrecord::write(dir.path(), moves, error));
        }
        const Entries before = keptfiles::entries(dir.path());
        for (const auto& run : {backupFullSet, restoreFullSet, compareFullSet}) {
            ScriptedLine line;
            line.controller = anyController;
            RecordingView view;
            view.folder = dir.path();
            Transfer t{line, view, Timing::production()};
            t.folder = view.folder;
            CHECK(run(t) == Outcome::NotStarted);
            CHECK(line.sent().empty());
            REQUIRE(view.statuses.size() == 1);
            const std::string start = "Error - the last backup into " + dir.path().string() +
                                      " was cut off while its sections were being moved into "
                                      "place and cannot be completed (";
            CHECK(view.statuses[0].rfind(start, 0) == 0);
            CHECK(view.statuses[0].find(row.causeStart) != std::string::npos);
            CHECK(keptfiles::entries(dir.path()) == before);
        }
    }
}

// ---- A write that fails -------------------------------------------------------------------

#ifndef _WIN32
namespace {

// Runs `body` in a child process whose files may not grow past `limit` bytes (a write past it
// fails with "File too large", as on a full disk); the child reports the statuses it saw,
// one per line, through a pipe.
Lines statusesUnderFileLimit(rlim_t limit, const std::function<Lines()>& body) {
    int out[2];
    REQUIRE(::pipe(out) == 0);
    const pid_t child = ::fork();
    REQUIRE(child >= 0);
    if (child == 0) {
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        std::string text;
        for (const std::string& status : body())
            text += status + '\n';
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    CHECK(WIFEXITED(status));
    Lines lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

// A disk that fills during section 3: the run ends "Incomplete backup" as before, and says
// which file could not be written and why, between what it kept and the final status.
TEST_CASE("Full backup: a write that fails is named in the system's words") {
    TempDir dir;
    writeEntries(dir.path(), setOf("old"));
    const std::string big(3000, 'x');
    const Lines statuses = statusesUnderFileLimit(4000, [&] {
        ScriptedLine line;
        line.controller = [&](const std::string& sent) {
            if (sent == "#3R")
                return "[\r" + big + "\r" + big + "\r]\r";
            return anyController(sent);
        };
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        backupFullSet(t);
        return view.statuses;
    });

    REQUIRE(statuses.size() == 6);
    CHECK(statuses[4] == "Receiving data 3");
    const std::string last = statuses.back();
    const std::string start =
        "Incomplete backup - could not write " + dir.path().string() + "/~korvane-section-3-";
    CHECK(last.rfind(start, 0) == 0);
    CHECK(last.find(".tmp - File too large; the sections received are in ") != std::string::npos);
    CHECK(last.find("; the previous backup is unchanged") != std::string::npos);
    for (const auto& [name, bytes] : setOf("old"))
        CHECK(bytefiles::read(dir.path() / name) == bytes);
    CHECK(keptfiles::temporaries(dir.path()).empty());
}

// The same for the recipe file.
TEST_CASE("Recipe backup: a write that fails is named in the system's words") {
    TempDir dir;
    const Lines statuses = statusesUnderFileLimit(2000, [&] {
        ScriptedLine line;
        const std::string value(900, '7');
        line.controller = [&](const std::string& sent) {
            return sent.substr(sent.size() - 2) == " 1" ? value + "\r" : std::string("?12\r");
        };
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        backupRecipes(t, 5);
        return view.statuses;
    });
    REQUIRE_FALSE(statuses.empty());
    const std::string last = statuses.back();
    CAPTURE(last);
    CHECK(last.rfind("Error - cannot write recipe file - Backup cancelled - could not write " +
                         dir.path().string() + "/~korvane-recipes-",
                     0) == 0);
    CHECK(last.find(".tmp - File too large; recipes 1 to 2 are in ") != std::string::npos);
    CHECK_FALSE(fs::exists(dir.path() / "Recipes.KVX"));
}
#endif

// ---- Nothing outside the folder, nothing that blocks, every size bounded -----------------

#ifndef _WIN32
// Only an ordinary file at the name itself is read: a link (to a file outside the folder or
// inside it) and a pipe are refused at once, never followed or waited on. An alarm bounds
// the test: a read that waits on the pipe fails it instead of hanging.
TEST_CASE("Backup files are read only as ordinary files at their own names") {
    TempDir dir;
    TempDir outside;
    REQUIRE(bytefiles::write(outside.path() / "secret.txt", "secret\r\n"));
    REQUIRE(bytefiles::write(dir.path() / "plain.KVX", "line\r\n"));
    fs::create_symlink(outside.path() / "secret.txt", dir.path() / "outside.KVX");
    fs::create_symlink(dir.path() / "plain.KVX", dir.path() / "inside.KVX");
    REQUIRE(::mkfifo((dir.path() / "pipe.KVX").c_str(), 0600) == 0);
    struct Row {
        const char* name;
        FileRead expected;
    };
    const Row rows[] = {
        {"plain.KVX", FileRead::Read},       {"outside.KVX", FileRead::NotPlain},
        {"inside.KVX", FileRead::NotPlain},  {"pipe.KVX", FileRead::NotPlain},
        {"missing.KVX", FileRead::Unopened},
    };
    ::alarm(20);
    for (const Row& row : rows) {
        CAPTURE(row.name);
        std::string bytes;
        CHECK(readBounded(dir.path() / row.name, bytes, 1024) == row.expected);
        CHECK(bytes == (row.expected == FileRead::Read ? "line\r\n" : ""));
    }
    ::alarm(0);
}

// A file that opens but cannot be read to its end (Linux's /proc/self/mem fails its first
// read) is unreadable, not an empty file.
TEST_CASE("A backup file whose read fails is unreadable" *
          doctest::skip(!corechecks::haveProcSelfMem())) {
    std::string bytes;
    CHECK(readBounded("/proc/self/mem", bytes, 1024) == FileRead::Unreadable);
    CHECK(bytes.empty());
}

// A section file that is a link out of the folder: the set is refused and the link named.
TEST_CASE("A set with a section linked out of the folder is refused, the link named") {
    TempDir dir;
    TempDir outside;
    writeEntries(dir.path(), setOf("old"));
    REQUIRE(bytefiles::write(outside.path() / "secret.txt", "secret\r\n"));
    fs::remove(dir.path() / "2.KVX");
    fs::create_symlink(outside.path() / "secret.txt", dir.path() / "2.KVX");
    const SectionFiles files = readSectionFiles(dir.path());
    CHECK(files.problem == FileRead::NotPlain);
    CHECK(files.where == dir.path() / "2.KVX");
    for (const auto& run : {restoreFullSet, compareFullSet}) {
        ScriptedLine line;
        line.controller = anyController;
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        CHECK(run(t) == Outcome::NotStarted);
        CHECK(line.sent().empty());
        for (const std::string& status : view.statuses)
            CHECK(status.find("secret") == std::string::npos);
        for (const std::string& shown : view.results)
            CHECK(shown.find("secret") == std::string::npos);
    }
}

// A pipe planted as the commit record: backup, restore and compare refuse the folder at once
// (the record is no record of ours), where they used to wait on the pipe for ever.
TEST_CASE("A pipe named as the commit record refuses every Full run without a wait") {
    TempDir dir;
    writeEntries(dir.path(), setOf("old"));
    REQUIRE(::mkfifo((dir.path() / commitrecord::kFileName).c_str(), 0600) == 0);
    ::alarm(30);
    for (const auto& run : {backupFullSet, restoreFullSet, compareFullSet}) {
        ScriptedLine line;
        line.controller = anyController;
        RecordingView view;
        view.folder = dir.path();
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        CHECK(run(t) == Outcome::NotStarted);
        CHECK(line.sent().empty());
        REQUIRE(view.statuses.size() == 1);
        CHECK(view.statuses[0].find("is not a record this program wrote") != std::string::npos);
    }
    ::alarm(0);
    for (const auto& [name, bytes] : setOf("old"))
        CHECK(bytefiles::read(dir.path() / name) == bytes);
}

namespace {

// What a process running as another user (nobody) makes of the folder's lock: its state and
// whether the readers' refusal is empty, as "H+", "B-" …, through a pipe. The uid and gid
// are those of "nobody" on Debian.
std::string lockAsAnotherUser(const fs::path& folder, FolderLock::Use use) {
    int out[2];
    REQUIRE(::pipe(out) == 0);
    const pid_t child = ::fork();
    REQUIRE(child >= 0);
    if (child == 0) {
        ::close(out[0]);
        std::string text = "?";
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const FolderLock lock(folder, use);
            const char states[] = {'H', 'B', 'N', 'R', 'U'};
            text = std::string(1, states[static_cast<int>(lock.state())]) +
                   (folderRefusal(lock, folder, false) ? "-" : "+");
        }
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    char text[8] = {};
    const ssize_t n = ::read(out[0], text, sizeof text);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// The lock for every user: a lock file another user left (root's scheduled job) is taken by
// opening it for reading, so the other user's runs neither run unlocked beside a holder nor
// are refused for ever; where no lock can be had (no lock file, no right to make one) the
// run is refused and told why. Needs root, to be root and another user in one test.
TEST_CASE("Folder lock: another user takes the lock through a file it may only read" *
          doctest::skip(::geteuid() != 0)) {
    TempDir dir;
    const fs::path folder = dir.path() / "backups";
    fs::create_directory(folder);
    // The other user may read the folder but not write into it.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = folder / FolderLock::kFileName;

    // No lock file, and no right to make one: refused, never run without the lock.
    CHECK(lockAsAnotherUser(folder, FolderLock::Use::Shared) == "U-");

    // A lock file root left behind (0644, root's): taken for reading, alone or shared.
    REQUIRE(bytefiles::write(file, ""));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    CHECK(lockAsAnotherUser(folder, FolderLock::Use::Exclusive) == "H+");
    CHECK(lockAsAnotherUser(folder, FolderLock::Use::Shared) == "H+");
    {
        // Root's run holds it: the other user's run is kept out, not let in unlocked.
        const FolderLock held(folder);
        REQUIRE(held.state() == FolderLock::State::Held);
        CHECK(lockAsAnotherUser(folder, FolderLock::Use::Shared) == "B-");
        CHECK(lockAsAnotherUser(folder, FolderLock::Use::Exclusive) == "B-");
    }
    // A lock file the other user may not even read: refused and told why.
    REQUIRE(bytefiles::write(file, ""));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    CHECK(lockAsAnotherUser(folder, FolderLock::Use::Shared) == "U-");
}

// What stands at the lock file's name: a link or a pipe is never taken as the lock.
TEST_CASE("Folder lock: a link or a pipe at the lock file's name is refused, and says so") {
    TempDir dir;
    TempDir outside;
    REQUIRE(bytefiles::write(outside.path() / "elsewhere", ""));
    const fs::path file = dir.path() / FolderLock::kFileName;
    for (const bool pipe : {false, true}) {
        CAPTURE(pipe);
        fs::remove(file);
        if (pipe)
            REQUIRE(::mkfifo(file.c_str(), 0600) == 0);
        else
            fs::create_symlink(outside.path() / "elsewhere", file);
        const FolderLock lock(dir.path());
        CHECK(lock.state() == FolderLock::State::Unavailable);
        CHECK_FALSE(lock.failure().empty());
        const auto refusal = folderRefusal(lock, dir.path(), false);
        REQUIRE(refusal);
        CHECK(texts::words(*refusal) == "Error - " + file.string() +
                                            " cannot be opened to lock the folder (" +
                                            lock.failure() + ") - nothing sent");
    }
}
#endif

// One bound for what a backup takes and what a restore reads: a section that would pass the
// room left stops there, keeping only the lines within it, and says why.
TEST_CASE("A backup section stops at the room the set has left") {
    TempDir dir;
    const std::string line(30, 'x');  // 32 bytes with its CR LF
    ScriptedLine scripted;
    scripted.controller = [&](const std::string& sent) {
        return sent == "#1R" ? "[\r" + line + "\r" + line + "\r" + line + "\r" + line + "\r]\r"
                             : std::string();
    };
    RecordingView view;
    view.folder = dir.path();
    Transfer t{scripted, view, Timing::production()};
    t.folder = view.folder;
    std::string failure;
    const fs::path file = dir.path() / "section.tmp";
    CHECK(BackupSection(t, 1, file, &failure, 100) == BackupSectionEnd::Failed);
    CHECK(failure == texts::kBackupPassedBound);
    CHECK(fs::file_size(file) == 96);
}

// The room a set has left is the bound less what the sections received hold.
TEST_CASE("The room of a set shrinks with each section received") {
    TempDir dir;
    SectionSet set(dir.path());
    CHECK(set.room() == texts::kMaxBackupBytes);
    REQUIRE(bytefiles::write(set.temporary(1), std::string(1000, 'a')));
    CHECK(set.room() == texts::kMaxBackupBytes);  // not received yet
    set.markReceived(1);
    REQUIRE(bytefiles::write(set.temporary(2), std::string(24, 'b')));
    set.markReceived(2);
    CHECK(set.room() == texts::kMaxBackupBytes - 1024);
}

// A controller (or a server in its place) that sends sections of 2 MB each: the set passes
// what a restore reads during section 9. The run stops there with its own words, never says
// "Successful backup", leaves the previous set as it was, and keeps only what came within
// the bound (so the disk takes at most 16 MB, which the test checks).
TEST_CASE("A Full backup that passes the bound a restore reads stops, keeping only what fits") {
    TempDir dir;
    writeEntries(dir.path(), setOf("old"));
    std::string section = "[\r";
    const std::string line(1999, 'x');
    for (int i = 0; i < 1000; ++i)
        section += line + "\r";
    section += "]\r";
    ScriptedLine scripted;
    scripted.controller = [&](const std::string& sent) {
        return sent.size() == 3 && sent[0] == '#' && sent[2] == 'R' ? section : std::string();
    };
    RecordingView view;
    view.folder = dir.path();
    Transfer t{scripted, view, Timing::production()};
    t.folder = view.folder;
    CHECK(backupFullSet(t) == Outcome::Failed);
    REQUIRE_FALSE(view.statuses.empty());
    const std::string last = view.statuses.back();
    CHECK(last.rfind("Incomplete backup - the Korvane sent more than 16 MB, more than any backup "
                     "- the run stopped there; the sections received are in ",
                     0) == 0);
    CHECK(std::find(view.statuses.begin(), view.statuses.end(), "Successful backup") ==
          view.statuses.end());
    for (const auto& [name, bytes] : setOf("old"))
        CHECK(bytefiles::read(dir.path() / name) == bytes);
    CHECK(keptfiles::temporaries(dir.path()).empty());
    std::uintmax_t kept = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            kept += entry.file_size();
    CHECK(kept <= texts::kMaxBackupBytes + 9 * 16);  // the bound, and the old set beside it
    CHECK(kept > 8 * 2000000);
}
