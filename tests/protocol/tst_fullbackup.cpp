#include "pc/SafeFiles.h"
#include "port/SerialLink.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/PortLine.h"
#include "tests/protocol/KeptFiles.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <vector>

using namespace sectionrun;
using keptfiles::Entries;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const std::string kQuestion =
    "Backup file already exists.\rPress OK to overwrite this file or Cancel to select another "
    "directory";
const std::string kNoPort = "No Com port open - choose a port in the Com Port menu";
const std::string kInvalidDirectory = "Invalid directory name - please check";
const std::string kNoResponse = "Error - no response";
const std::string kWrongMode = "Error - check Korvane is in correct mode";
const std::string kIncompletePrefix = "Incomplete backup ";

// A backup folder and a controller that answers every read-section command "#nR" with
// replies[n] (by default the section's one data line between the markers).
struct BackupRun {
    TempDir dir;
    fs::path folder;
    ScriptedLine line;
    RecordingView view;
    std::array<std::string, 10> replies;

    BackupRun() {
        folder = dir.path();
        view.folder = folder;
        for (int n = 1; n <= 9; ++n)
            replies[n] = "[\rsection " + std::to_string(n) + "\r]\r";
        line.controller = [this](const std::string& sent) -> std::string {
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R' && sent[1] >= '1' &&
                sent[1] <= '9')
                return replies[sent[1] - '0'];
            return {};
        };
    }
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    Outcome run() { return run(line); }
    Outcome run(Line& via) {
        Transfer t{via, view, Timing::production()};
        t.folder = view.folder;
        return backupFullSet(t);
    }
    fs::path file(int n) const { return sectionPath(folder, n); }
    // The subfolders where failed runs kept what they received.
    std::vector<fs::path> incomplete() const {
        return keptfiles::startingWith(folder, kIncompletePrefix);
    }
};

Bytes commands(int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n)
        out += "#" + std::to_string(n) + "R\r";
    return out;
}

// The status line of sections 1 to last received in order.
Lines receivedStatuses(int last) {
    Lines out;
    for (int n = 1; n <= last; ++n) {
        out.push_back("Receiving data " + std::to_string(n));
        out.push_back("Received data " + std::to_string(n));
    }
    return out;
}

Bytes sectionText(int n) {
    return "section " + std::to_string(n) + "\r\n";
}

std::string sectionName(int n) {
    return std::to_string(n) + ".KVX";
}

// Sections 1 to last as the default controller sends them, named as a set names them.
Entries receivedSections(int last) {
    Entries out;
    for (int n = 1; n <= last; ++n)
        out.emplace_back(sectionName(n), sectionText(n).value);
    return out;
}

// An earlier good backup's section n, with bytes a text conversion would change: a run
// that does not finish must leave it exactly so.
std::string oldSection(int n) {
    return "old " + std::to_string(n) + "\r\n" + std::string("\0\xFF\x1A\n\r", 5);
}

Entries oldSet() {
    Entries out;
    for (int n = 1; n <= 9; ++n)
        out.emplace_back(sectionName(n), oldSection(n));
    return out;
}

void writeEntries(const fs::path& folder, const Entries& files) {
    for (const auto& [name, bytes] : files)
        REQUIRE(bytefiles::write(folder / name, bytes));
}

Entries plusEntries(Entries items, const Entries& more) {
    items.insert(items.end(), more.begin(), more.end());
    return keptfiles::sorted(std::move(items));
}

// What the final status adds when the received sections were kept in `kept`.
std::string keptNote(const fs::path& kept, bool previous) {
    return "the sections received are in " + kept.string() + "; " +
           (previous ? "the previous backup is unchanged" : "no backup set was written");
}

std::string nothingKeptNote(bool previous) {
    return std::string("nothing received was kept; ") +
           (previous ? "the previous backup is unchanged" : "no backup set was written");
}

std::string everyByteButCrLf() {
    std::string out;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            out += static_cast<char>(b);
    return out;
}

}  // namespace

TEST_CASE("Full backup: nine sections in order") {
    BackupRun r;

    CHECK(r.run() == Outcome::Success);

    CHECK(Bytes(r.line.sent()) == commands(1, 9));
    CHECK(hex(r.line.sent()).find("23 33 52 0d") != std::string::npos);
    // The line quiet for the reply silence first; then each section: buffers emptied,
    // command, drain, the 5 s for the controller, then reads.
    CHECK(firstOf(trace(r.line.events()), 8) == Lines{"quiet 250", "clear", "send 23 31 52 0d",
                                                      "drain", "delay 5000", "read", "read",
                                                      "read"});
    CHECK(delays(r.line) == std::vector<int>(9, 5000));
    CHECK(r.view.statuses == plus(receivedStatuses(9), {"Successful backup"}));
    CHECK(r.view.dots == dotPairs(9));
    CHECK(r.view.questions.empty());
    // The nine sections and nothing else: no temporary file, no incomplete folder.
    CHECK(keptfiles::entries(r.folder) == receivedSections(9));
}

// What the reply puts in 1.KVX when the backup succeeds; when section 1 fails, no 1.KVX is
// written at all and what came of it is kept aside as "1 (incomplete).KVX".
TEST_CASE("Full backup: what section 1's reply puts in 1.KVX") {
    struct Row {
        std::string name;
        std::string reply;
        std::string file;
        std::string error;  // empty: the whole backup succeeds
    };
    const std::vector<Row> rows = {
        {"lines before [ are skipped, ] and empty ones too", "hello\r]\r\r[\rA\rB\r]\r",
         "A\r\nB\r\n", ""},
        {"lines after ] are not stored", "[\rA\r]\rB\r", "A\r\n", ""},
        {"second [ is data", "[\r[\rA\r]\r", "[\r\nA\r\n", ""},
        {"empty data line", "[\r\r]\r", "\r\n", ""},
        {"[ then ] gives zero bytes", "[\r]\r", "", ""},
        {"LF dropped wherever it stands", "\n[\n\r\nA\nB\r\n]\r\n", "AB\r\n", ""},
        {"every byte value but CR and LF", "[\r" + everyByteButCrLf() + "\r]\r",
         everyByteButCrLf() + "\r\n", ""},
        {"near-markers are data", "[\r ]\r]]\r[ \r?10 \r?1O\r]\r",
         " ]\r\n]]\r\n[ \r\n?10 \r\n?1O\r\n", ""},
        {"?10 before [", "?10\r[\rA\r]\r", "", kWrongMode},
        {"?10 mid-data keeps the earlier lines", "[\rA\rB\r?10\rC\r]\r", "A\r\nB\r\n", kWrongMode},
        {"silent controller", "", "", kNoResponse},
        {"cut off mid-data: the partial line is not stored", "[\rA\rpart", "A\r\n", kNoResponse},
        {"] without its CR does not end the section", "[\rA\r]", "A\r\n", kNoResponse},
        {"?10 without its CR is no answer", "[\rA\r?10", "A\r\n", kNoResponse},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            r.replies[1] = row.reply;

            const Outcome outcome = r.run();

            CHECK(keptfiles::temporaries(r.folder).empty());
            if (row.error.empty()) {
                REQUIRE(fs::exists(r.file(1)));
                CHECK(Bytes(bytefiles::read(r.file(1))) == Bytes(row.file));
                CHECK(outcome == Outcome::Success);
                CHECK(r.view.statuses == plus(receivedStatuses(9), {"Successful backup"}));
                CHECK(Bytes(r.line.sent()) == commands(1, 9));
                continue;
            }
            CHECK(outcome == Outcome::Failed);
            CHECK(Bytes(r.line.sent()) == commands(1, 1));
            CHECK(delays(r.line) == std::vector<int>{5000, 100});
            CHECK(r.view.dots == dotPairs(1));
            const auto kept = r.incomplete();
            if (row.file.empty()) {
                // Nothing came: nothing is kept, and the folder stays empty.
                CHECK(keptfiles::entries(r.folder).empty());
                CHECK(r.view.statuses == Lines{"Receiving data 1", row.error,
                                               "Incomplete backup - " + nothingKeptNote(false)});
            } else {
                REQUIRE(kept.size() == 1);
                CHECK(keptfiles::entries(r.folder) ==
                      Entries{{kept[0].filename().string(), keptfiles::kFolderMark}});
                CHECK(keptfiles::entries(kept[0]) == Entries{{"1 (incomplete).KVX", row.file}});
                CHECK(r.view.statuses == Lines{"Receiving data 1", row.error,
                                               "Incomplete backup - " + keptNote(kept[0], false)});
            }
        }
    }
}

TEST_CASE("Full backup: the overwrite question") {
    struct Row {
        std::string name;
        std::string existing;  // section digits with an old file
        bool answerOk;
        bool asked;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {"1.KVX there, Cancel", "1", false, true, Outcome::Declined},
        {"all there, OK overwrites all", "123456789", true, true, Outcome::Success},
        {"only 2 to 9 there: no question", "23456789", false, false, Outcome::Success},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            for (char digit : row.existing)
                REQUIRE(bytefiles::write(r.file(digit - '0'), "old\r\n"));
            r.view.answerOk = row.answerOk;

            CHECK(r.run() == row.outcome);

            CHECK(r.view.questions == (row.asked ? Lines{kQuestion} : Lines{}));
            if (row.outcome == Outcome::Declined) {
                CHECK(r.line.sent().empty());
                CHECK(r.view.statuses.empty());
                CHECK(r.view.dots.empty());
                CHECK(keptfiles::entries(r.folder) == Entries{{"1.KVX", "old\r\n"}});
            } else {
                // The set it replaced, whole or not, is kept as a version of its own.
                CHECK(keptfiles::entries(r.folder) ==
                      plusEntries(receivedSections(9), {{"History", keptfiles::kFolderMark}}));
                const auto versions = keptfiles::startingWith(r.folder / "History", "");
                REQUIRE(versions.size() == 1);
                Entries old;
                for (char digit : row.existing)
                    old.emplace_back(sectionName(digit - '0'), "old\r\n");
                CHECK(keptfiles::entries(versions[0]) == old);
            }
        }
    }
}

// A folder that cannot take the set is refused before the controller hears anything, and
// an earlier set in it stays as it was.
TEST_CASE("Full backup: a folder that cannot take the set") {
    struct Row {
        std::string name;
        int blocked;  // the section whose file name is taken by a folder; 0: none
        bool folderMissing;
        bool oldSet;  // the folder holds a good set (the blocked section excepted)
    };
    const std::vector<Row> rows = {
        {"backup folder missing", 0, true, false},
        {"1.KVX is a folder", 1, false, false},
        {"1.KVX is a folder beside an old set", 1, false, true},
        {"4.KVX is a folder beside an old set", 4, false, true},
        {"9.KVX is a folder", 9, false, false},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            Entries before;
            if (row.oldSet) {
                for (const auto& entry : oldSet())
                    if (entry.first != sectionName(row.blocked))
                        before.push_back(entry);
                writeEntries(r.folder, before);
            }
            if (row.folderMissing)
                r.view.folder = r.folder / "missing";
            if (row.blocked > 0) {
                REQUIRE(fs::create_directory(r.file(row.blocked)));
                REQUIRE(bytefiles::write(r.file(row.blocked) / "inside.txt", "x"));
                before = plusEntries(before, {{sectionName(row.blocked), keptfiles::kFolderMark}});
            }

            CHECK(r.run() == Outcome::NotStarted);

            CHECK(r.view.statuses == Lines{kInvalidDirectory});
            CHECK(r.line.sent().empty());
            CHECK(r.view.dots.empty());
            // Only an ordinary 1.KVX is asked about.
            const bool asked = row.oldSet && row.blocked != 1;
            CHECK(r.view.questions == (asked ? Lines{kQuestion} : Lines{}));
            CHECK(keptfiles::entries(r.folder) == before);
            CHECK_FALSE(fs::exists(r.folder / "missing"));
        }
    }
}

// Something already stands at the name a later section's temporary file gets (planted while
// the run goes on): a folder, a link to a file of the user's, a named pipe. The file is made
// only new, so none is followed, written or waited on; the run ends on the folder error, names
// what failed, and keeps the sections that came, as any failed run does.
TEST_CASE("Full backup: a section's file that cannot be made during the run") {
    struct Row {
        std::string what;
        bool previous;
        bool posixOnly;
    };
    const Row rows[] = {
        {"a folder", false, false},
        {"a folder beside an old set", true, false},
        {"a link to another file", true, true},
        {"a named pipe", false, true},
    };
    for (const Row& row : rows) {
        if (row.posixOnly && corechecks::kOnWindows)
            continue;
        CAPTURE(row.what);
        BackupRun r;
        if (row.previous)
            writeEntries(r.folder, oldSet());
        TempDir elsewhere;
        const fs::path victim = elsewhere.path() / "precious.txt";
        REQUIRE(bytefiles::write(victim, "keep me\r\n"));
        fs::path blocker;
        auto answer = r.line.controller;
        r.line.controller = [&](const std::string& sent) {
            if (sent == "#1R") {
                blocker = keptfiles::sameRunSection(
                    keptfiles::runTemporary(r.folder, "~korvane-section-1-"), 4);
                if (row.what.rfind("a folder", 0) == 0) {
                    fs::create_directory(blocker);
                    bytefiles::write(blocker / "inside.txt", "x");
                } else if (row.what == "a link to another file") {
                    fs::create_symlink(victim, blocker);
                } else {
                    corechecks::makeFifo(blocker);
                }
            }
            return answer(sent);
        };

        CHECK(r.run() == Outcome::Failed);

        REQUIRE_FALSE(blocker.empty());
        CHECK(Bytes(r.line.sent()) == commands(1, 3));
        CHECK(r.view.dots == dotPairs(3));
        const auto kept = r.incomplete();
        REQUIRE(kept.size() == 1);
        CHECK(keptfiles::entries(kept[0]) == receivedSections(3));
        // The folder error once, as the final status, with what failed and what was kept.
        REQUIRE(r.view.statuses.size() == receivedStatuses(3).size() + 1);
        CHECK(firstOf(r.view.statuses, 6) == receivedStatuses(3));
        const std::string last = r.view.lastStatus();
        const std::string cause =
            kInvalidDirectory + " - could not create " + blocker.string() + " - ";
        CHECK(last.rfind(cause, 0) == 0);
        const std::string note = "; " + keptNote(kept[0], row.previous);
        CHECK(last.size() > cause.size() + note.size());
        CHECK(last.compare(last.size() - note.size(), note.size(), note) == 0);
        CHECK(bytefiles::read(victim) == "keep me\r\n");
        CHECK(fs::is_symlink(blocker) == (row.what == "a link to another file"));
        // Only what was planted stays, untouched.
        CHECK(keptfiles::startingWith(r.folder, "~korvane") == std::vector<fs::path>{blocker});
        if (row.previous) {
            for (const auto& [name, bytes] : oldSet())
                CHECK(bytefiles::read(r.folder / name) == bytes);
        }
    }
}

// The folder is read once, when the run starts: one set is never spread over two folders,
// and the folder chosen during the run is the next run's.
TEST_CASE("Full backup: a folder chosen during the run applies to the next run") {
    BackupRun r;
    TempDir other;
    const fs::path second = other.path();
    auto answer = r.line.controller;
    // The user picks another folder while section 2 is being read.
    r.line.controller = [&](const std::string& sent) {
        if (sent == "#2R")
            r.view.folder = second;
        return answer(sent);
    };

    CHECK(r.run() == Outcome::Success);

    CHECK(keptfiles::entries(r.folder) == receivedSections(9));
    CHECK(keptfiles::entries(second).empty());

    r.line.controller = answer;
    CHECK(r.run() == Outcome::Success);
    CHECK(keptfiles::entries(second) == receivedSections(9));
}

TEST_CASE("Full backup: stopped by the user") {
    struct Row {
        std::string name;
        ScriptedLine::Op op;
        int count;  // the stop comes right after this many calls of op
        std::string reply1;
        int lastSection;
        Entries kept;
        Lines statuses;
    };
    const std::vector<Row> rows = {
        {"while section 2 waits for its data",
         ScriptedLine::Op::Send,
         2,
         "[\rA\r]\r",
         2,
         {{"1.KVX", "A\r\n"}},
         {"Receiving data 1", "Received data 1", "Receiving data 2"}},
        // The section came whole during the wait; a stop after two of its lines still keeps
        // the rest, which had come.
        {"after two data lines, the rest come already",
         ScriptedLine::Op::Read,
         3,
         "[\rA\rB\rC\r]\r",
         1,
         {{"1.KVX", "A\r\nB\r\nC\r\n"}},
         {"Receiving data 1", "Received data 1"}},
        {"after two data lines, the rest still to come",
         ScriptedLine::Op::Read,
         3,
         "[\rA\rB\r",
         1,
         {{"1 (incomplete).KVX", "A\r\nB\r\n"}},
         {"Receiving data 1"}},
        {"between two sections",
         ScriptedLine::Op::Read,
         3,
         "[\rA\r]\r",
         1,
         {{"1.KVX", "A\r\n"}},
         {"Receiving data 1", "Received data 1"}},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            r.replies[1] = row.reply1;
            StopAfter line(r.line, row.op, row.count);

            CHECK(r.run(line) == Outcome::Cancelled);

            const auto kept = r.incomplete();
            REQUIRE(kept.size() == 1);
            CHECK(keptfiles::entries(kept[0]) == row.kept);
            CHECK(r.view.statuses ==
                  plus(row.statuses, {"Transfer stopped by user - " + keptNote(kept[0], false)}));
            CHECK(Bytes(r.line.sent()) == commands(1, row.lastSection));
            CHECK(r.view.dots == dotPairs(row.lastSection));
            CHECK(keptfiles::entries(r.folder) ==
                  Entries{{kept[0].filename().string(), keptfiles::kFolderMark}});
            for (const auto& [name, bytes] : row.kept)
                CHECK_FILE_CLOSED(kept[0] / name);
        }
    }
}

// A stop while a section's answer waits in the receive buffer, unread: at the default pace
// the controller sends the whole section long before the run's wait is over. What had come
// is judged as if read: a section whose "]" came is kept whole, the whole lines of one cut
// short are kept as its incomplete file, and a line without its CR is dropped.
TEST_CASE("Full backup: a stop keeps what had come of the section being read") {
    // Section `n`'s answer, sent 6168 us after its command went out (the command's four
    // characters, then the controller's latency), one character every 1042 us.
    constexpr ScriptedLine::Us kFirstChar = 4 * ScriptedLine::kCharUs + 2000;
    const auto afterChars = [](int count) {
        return kFirstChar + (count - 1) * ScriptedLine::kCharUs + 500;
    };
    struct Row {
        std::string name;
        int section;
        std::string reply;
        ScriptedLine::Us stopUs;  // after the section's command went out
        Outcome outcome;
        Entries kept;       // in the incomplete folder, besides sections 1 to section - 1
        Lines endStatuses;  // after "Receiving data <section>"
    };
    const std::string whole = "[\rA\rB\rC\r]\r";
    const std::vector<Row> rows = {
        {"all of it had come",
         2,
         whole,
         100000,
         Outcome::Cancelled,
         {{"2.KVX", "A\r\nB\r\nC\r\n"}},
         {"Received data 2"}},
        {"two whole lines had come",
         2,
         whole,
         afterChars(6),
         Outcome::Cancelled,
         {{"2 (incomplete).KVX", "A\r\nB\r\n"}},
         {}},
        {"a third line without its CR",
         2,
         whole,
         afterChars(7),
         Outcome::Cancelled,
         {{"2 (incomplete).KVX", "A\r\nB\r\n"}},
         {}},
        {"only the start had come", 2, whole, afterChars(2), Outcome::Cancelled, {}, {}},
        {"nothing had come", 2, whole, 3000, Outcome::Cancelled, {}, {}},
        {"the controller had refused",
         2,
         "?10\r",
         100000,
         Outcome::Cancelled,
         {},
         {std::string(kWrongMode)}},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            r.replies[row.section] = row.reply;
            const std::string command = "#" + std::to_string(row.section) + "R";
            auto answer = r.line.controller;
            r.line.controller = [&](const std::string& sent) {
                if (sent == command)
                    r.line.stopAtUs = r.line.nowUs() + row.stopUs;
                return answer(sent);
            };

            CHECK(r.run() == row.outcome);

            const auto kept = r.incomplete();
            REQUIRE(kept.size() == 1);
            CHECK(keptfiles::entries(kept[0]) ==
                  plusEntries(receivedSections(row.section - 1), row.kept));
            CHECK(
                r.view.statuses ==
                plus(plus(receivedStatuses(row.section - 1),
                          plus({"Receiving data " + std::to_string(row.section)}, row.endStatuses)),
                     {"Transfer stopped by user - " + keptNote(kept[0], false)}));
            CHECK(Bytes(r.line.sent()) == commands(1, row.section));
            for (const auto& [name, bytes] : row.kept)
                CHECK_FILE_CLOSED(kept[0] / name);
        }
    }

    // The last section whole before the stop: the set is complete and takes its place.
    SUBCASE("section 9 had all come") {
        BackupRun r;
        auto answer = r.line.controller;
        r.line.controller = [&](const std::string& sent) {
            if (sent == "#9R")
                r.line.stopAtUs = r.line.nowUs() + 100000;
            return answer(sent);
        };
        CHECK(r.run() == Outcome::Success);
        CHECK(r.incomplete().empty());
        CHECK(keptfiles::entries(r.folder) == receivedSections(9));
        CHECK(r.view.statuses == plus(receivedStatuses(9), {"Successful backup"}));
    }
}

// A run that fails, is stopped or cannot start, into a folder holding a good set: the set
// stays byte for byte, and what came is kept aside, exactly that and under a name a restore
// never picks up.
TEST_CASE("Full backup: a run that does not finish leaves the previous set as it was") {
    struct Row {
        std::string name;
        int section;        // the section the run ends in
        std::string reply;  // that section's reply, when it is not the default
        ScriptedLine::Op stopOp = ScriptedLine::Op::Clear;
        int stopAfter = 0;  // the stop comes right after this many calls of stopOp; 0: none
        bool portOpen = true;
        Outcome outcome;
        Lines endStatuses;  // after the statuses of the sections before `section`
        std::string finalStatus;
        Entries cut;  // kept beside the sections before `section`
    };
    const std::vector<Row> rows = {
        {"silence at section 4",
         4,
         "",
         {},
         0,
         true,
         Outcome::Failed,
         {"Receiving data 4", kNoResponse},
         "Incomplete backup",
         {}},
        {"?10 in section 4's data",
         4,
         "[\rA\rB\r?10\rC\r]\r",
         {},
         0,
         true,
         Outcome::Failed,
         {"Receiving data 4", kWrongMode},
         "Incomplete backup",
         {{"4 (incomplete).KVX", "A\r\nB\r\n"}}},
        {"section 4 cut off mid-line",
         4,
         "[\rA\rpart",
         {},
         0,
         true,
         Outcome::Failed,
         {"Receiving data 4", kNoResponse},
         "Incomplete backup",
         {{"4 (incomplete).KVX", "A\r\n"}}},
        {"stopped as section 5 is asked for",
         5,
         "",
         ScriptedLine::Op::Send,
         5,
         true,
         Outcome::Cancelled,
         {"Receiving data 5"},
         "Transfer stopped by user",
         {}},
        // Sections 1 to 4 take three reads each; the stop follows section 5's "[", A and B,
        // before the rest of it has come.
        {"stopped in section 5's data",
         5,
         "[\rA\rB\r",
         ScriptedLine::Op::Read,
         15,
         true,
         Outcome::Cancelled,
         {"Receiving data 5"},
         "Transfer stopped by user",
         {{"5 (incomplete).KVX", "A\r\nB\r\n"}}},
        {"no port open", 1, "", {}, 0, false, Outcome::NotStarted, {kNoPort}, "", {}},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            writeEntries(r.folder, oldSet());
            if (!row.reply.empty())
                r.replies[row.section] = row.reply;
            else if (row.stopAfter == 0)
                r.replies[row.section] = "";
            r.line.open = row.portOpen;
            StopAfter stopping(r.line, row.stopOp, row.stopAfter);

            const Outcome outcome = row.stopAfter > 0 ? r.run(stopping) : r.run();

            CHECK(outcome == row.outcome);
            CHECK(keptfiles::temporaries(r.folder).empty());
            const auto kept = r.incomplete();
            if (!row.portOpen) {
                // Nothing asked, sent or written.
                CHECK(r.view.statuses == row.endStatuses);
                CHECK(r.view.questions.empty());
                CHECK(r.line.sent().empty());
                CHECK(keptfiles::entries(r.folder) == oldSet());
                continue;
            }
            const int before = row.section - 1;
            REQUIRE(kept.size() == 1);
            CHECK(keptfiles::isStamped(kept[0].filename().string(), kIncompletePrefix));
            CHECK(keptfiles::entries(kept[0]) == plusEntries(receivedSections(before), row.cut));
            CHECK(keptfiles::entries(r.folder) ==
                  plusEntries(oldSet(), {{kept[0].filename().string(), keptfiles::kFolderMark}}));
            CHECK(r.view.questions == Lines{kQuestion});
            CHECK(Bytes(r.line.sent()) == commands(1, row.section));
            CHECK(r.view.statuses == plus(plus(receivedStatuses(before), row.endStatuses),
                                          {row.finalStatus + " - " + keptNote(kept[0], true)}));
        }
    }
}

TEST_CASE("Full backup: a whole set replaces the previous one") {
    BackupRun r;
    writeEntries(r.folder, oldSet());
    writeEntries(r.folder, {{"notes.txt", "mine\r\n"}});

    CHECK(r.run() == Outcome::Success);

    CHECK(r.view.lastStatus() == "Successful backup");
    CHECK(keptfiles::entries(r.folder) ==
          plusEntries(receivedSections(9),
                      {{"notes.txt", "mine\r\n"}, {"History", keptfiles::kFolderMark}}));
    const auto versions = keptfiles::startingWith(r.folder / "History", "");
    REQUIRE(versions.size() == 1);
    CHECK(keptfiles::entries(versions[0]) == oldSet());
}

// Temporary section files left by a run that crashed go at the next run, whether it
// succeeds or fails; anything else in the folder stays, and stale bytes never reach a
// section.
TEST_CASE("Full backup: temporary files of an earlier run are removed") {
    struct Row {
        std::string name;
        std::string reply1;
        Outcome outcome;
        Entries added;
    };
    const std::vector<Row> rows = {
        {"the next run succeeds", "[\rsection 1\r]\r", Outcome::Success, receivedSections(9)},
        {"the next run fails at section 1", "", Outcome::Failed, {}},
    };
    const Entries unrelated = {
        {"notes.txt", "mine"},
        {"korvane-section-3.tmp", "not ours"},
        {"~korvane-section-3.tmp.keep", "not ours either"},
        {"Recipes.KVX", "1\t5\r\n"},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            writeEntries(r.folder, unrelated);
            writeEntries(r.folder, {{"~korvane-section-3.tmp", "stale 3\r\n"},
                                    {"~korvane-section-9-1a2b-3c4d-0.tmp", "stale 9\r\n"},
                                    {"~korvane-commit-1a2b-3c4d-1.tmp", "korvane commit\n"}});
            // What an earlier failed run kept stays as it was.
            const fs::path earlier = r.folder / "Incomplete backup 2024-01-02 030405";
            REQUIRE(fs::create_directory(earlier));
            writeEntries(earlier, {{"1.KVX", "earlier\r\n"}});
            r.replies[1] = row.reply1;
            // They are gone before the controller is asked for anything.
            Lines leftWhenAsked = {"not asked"};
            auto answer = r.line.controller;
            r.line.controller = [&](const std::string& sent) {
                if (sent == "#1R")
                    leftWhenAsked = keptfiles::temporaries(r.folder);
                return answer(sent);
            };

            CHECK(r.run() == row.outcome);

            // By then the first section's own file is there, the look-alike of another name,
            // and the lock that keeps the folder this run's.
            REQUIRE(leftWhenAsked.size() == 3);
            CHECK(leftWhenAsked[0].rfind("~korvane-section-1-", 0) == 0);
            CHECK(leftWhenAsked[1] == "~korvane-section-3.tmp.keep");
            CHECK(leftWhenAsked[2] == "~korvane.lock");
            CHECK(keptfiles::entries(r.folder) ==
                  plusEntries(plusEntries(unrelated, row.added),
                              {{earlier.filename().string(), keptfiles::kFolderMark}}));
            CHECK(keptfiles::entries(earlier) == Entries{{"1.KVX", "earlier\r\n"}});
        }
    }
}

// The sections have all come but cannot all be moved into place (a section name became a
// folder while the run went on). The previous set has gone into History by then; every
// section received waits in the folder for the next run to move once it can: until then a
// restore refuses the mixed folder and says so.
TEST_CASE("Full backup: a set that cannot be moved into place") {
    struct Row {
        std::string name;
        int blocked;
    };
    const std::vector<Row> rows = {
        {"1.KVX becomes a folder: nothing replaced, 1 to 9 wait", 1},
        {"6.KVX becomes a folder: 1 to 5 replaced, 6 to 9 wait", 6},
        {"9.KVX becomes a folder: 1 to 8 replaced, 9 waits", 9},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            writeEntries(r.folder, oldSet());
            auto answer = r.line.controller;
            const fs::path blocked = r.file(row.blocked);
            r.line.controller = [&](const std::string& sent) {
                if (sent == "#9R") {
                    fs::remove(blocked);
                    fs::create_directory(blocked);
                    bytefiles::write(blocked / "inside.txt", "x");
                }
                return answer(sent);
            };

            CHECK(r.run() == Outcome::Failed);

            const auto kept = r.incomplete();
            const std::string last = r.view.lastStatus();
            CHECK(last.rfind("Incomplete backup - could not move ", 0) == 0);
            CHECK(kept.empty());
            // The previous set went into History first (all but the section in the way).
            const auto versions = keptfiles::startingWith(r.folder / "History", "");
            REQUIRE(versions.size() == 1);
            Entries previous = oldSet();
            std::erase_if(previous,
                          [&](const auto& e) { return e.first == sectionName(row.blocked); });
            CHECK(keptfiles::entries(versions[0]) == previous);
            const std::string note =
                row.blocked == 1
                    ? "; the previous backup is partly moved to " + versions[0].string() +
                          "; the sections received wait beside it - the next backup, restore or "
                          "compare in this folder completes both"
                    : "; sections 1 to " + std::to_string(row.blocked - 1) +
                          " were replaced; sections " + std::to_string(row.blocked) +
                          " to 9 were received and wait beside them - the next backup, restore "
                          "or compare in this folder puts them in place";
            REQUIRE(last.size() > note.size());
            CHECK(last.compare(last.size() - note.size(), note.size(), note) == 0);
            const Lines waiting = keptfiles::temporaries(r.folder);
            CHECK(waiting.size() == static_cast<std::size_t>(10 - row.blocked + 1));
            CHECK(std::count(waiting.begin(), waiting.end(), "~korvane-commit") == 1);
            for (int n = 1; n < row.blocked; ++n)
                CHECK(bytefiles::read(r.file(n)) == sectionText(n).value);
            for (int n = row.blocked + 1; n <= 9; ++n)
                CHECK_FALSE(fs::exists(r.file(n)));

            // A restore now would send a mix of two backups: it refuses, sending nothing.
            {
                ScriptedLine restoreLine;
                RecordingView restoreView;
                restoreView.folder = r.folder;
                Transfer t{restoreLine, restoreView, Timing::production()};
                t.folder = restoreView.folder;
                CHECK(restoreFullSet(t) == Outcome::NotStarted);
                CHECK(restoreLine.sent().empty());
                REQUIRE(restoreView.statuses.size() == 1);
                CHECK(restoreView.statuses[0].rfind(
                          "Error - the last backup into " + r.folder.string() +
                              " was cut off while its sections were being moved into place and "
                              "cannot be completed (could not move ",
                          0) == 0);
            }

            // Once the way is clear, the next run puts the rest in place, then goes on.
            fs::remove_all(blocked);
            ScriptedLine restoreLine;
            RecordingView restoreView;
            restoreView.folder = r.folder;
            restoreLine.controller = [](const std::string& l) {
                return l == ">" ? std::string("!\r") : std::string();
            };
            Transfer t{restoreLine, restoreView, Timing::production()};
            t.folder = restoreView.folder;
            CHECK(restoreFullSet(t) == Outcome::Success);
            CHECK(keptfiles::entries(r.folder) ==
                  plusEntries(receivedSections(9), {{"History", keptfiles::kFolderMark}}));
            CHECK(keptfiles::entries(versions[0]) == previous);
            for (int n = 1; n <= 9; ++n)
                CHECK(restoreLine.sent().find(sectionText(n).value) != std::string::npos);
        }
    }
}

// A read-only section file of the previous set: Linux would replace it like any other (a
// rename needs only the folder's permission), Windows refuses to move a file over it. So it is
// refused everywhere, before anything is sent, and the old set stays whole.
TEST_CASE("Full backup: a read-only section file is refused before anything is sent") {
    for (const int readOnly : {1, 4, 9}) {
        CAPTURE(readOnly);
        BackupRun r;
        writeEntries(r.folder, oldSet());
        const fs::path file = r.file(readOnly);
        const auto writable =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(file, writable, fs::perm_options::remove);

        const Outcome outcome = r.run();

        // Writable again, so that the folder can be checked and removed everywhere.
        std::error_code ec;
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
        CHECK(outcome == Outcome::NotStarted);
        CHECK(r.line.sent().empty());
        CHECK(r.view.lastStatus() == "Invalid directory name - please check");
        for (int n = 1; n <= 9; ++n)
            CHECK(bytefiles::read(r.file(n)) == oldSection(n));
        CHECK(keptfiles::temporaries(r.folder).empty());
    }
}

// A second failure within the same second must not overwrite what the first kept. Every
// name the run could pick in the next few seconds is taken beforehand.
TEST_CASE("Full backup: what two failed runs keep never shares a folder") {
    BackupRun r;
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> taken;
    for (int s = -1; s <= 5; ++s) {
        taken.push_back(r.folder / (kIncompletePrefix + keptfiles::stamp(now + s)));
        REQUIRE(fs::create_directory(taken.back()));
        writeEntries(taken.back(), {{"1.KVX", "earlier\r\n"}});
    }
    r.replies[3] = "";

    CHECK(r.run() == Outcome::Failed);

    for (const fs::path& earlier : taken) {
        CAPTURE(earlier.string());
        CHECK(keptfiles::entries(earlier) == Entries{{"1.KVX", "earlier\r\n"}});
    }
    std::vector<fs::path> added;
    for (const fs::path& folder : r.incomplete())
        if (std::find(taken.begin(), taken.end(), folder) == taken.end())
            added.push_back(folder);
    REQUIRE(added.size() == 1);
    const std::string name = added[0].filename().string();
    CHECK(keptfiles::isStamped(name, kIncompletePrefix));
    CHECK(name.ends_with(" (2)"));
    CHECK(keptfiles::entries(added[0]) == receivedSections(2));
}

// A free name for what a failed run keeps: the stem, or the stem with " (2)", " (3)" … when
// a file or folder already has it.
TEST_CASE("Full backup: the name of what a failed run keeps") {
    struct Row {
        std::string name;
        Lines taken;
        std::string extension;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"free", {}, "", "Incomplete backup X"},
        {"taken by a folder", {"Incomplete backup X/"}, "", "Incomplete backup X (2)"},
        {"taken twice",
         {"Incomplete backup X/", "Incomplete backup X (2)/"},
         "",
         "Incomplete backup X (3)"},
        {"taken by a file", {"Incomplete backup X"}, "", "Incomplete backup X (2)"},
        {"a gap is used",
         {"Incomplete backup X", "Incomplete backup X (3)"},
         "",
         "Incomplete backup X (2)"},
        {"number before the extension",
         {"Incomplete backup X.KVX"},
         ".KVX",
         "Incomplete backup X (2).KVX"},
        {"a name without the extension does not count",
         {"Incomplete backup X"},
         ".KVX",
         "Incomplete backup X.KVX"},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            TempDir dir;
            for (const std::string& name : row.taken) {
                if (name.back() == '/')
                    REQUIRE(fs::create_directory(dir.path() / name.substr(0, name.size() - 1)));
                else
                    REQUIRE(bytefiles::write(dir.path() / name, "x"));
            }
            CHECK(freeName(dir.path(), "Incomplete backup X", row.extension) ==
                  dir.path() / row.expected);
        }
    }
}

// A real port that was never opened, as when none was found at start.
TEST_CASE("Full backup: with no port open nothing is created or sent") {
    BackupRun r;
    writeEntries(r.folder, oldSet());
    SerialLink link;  // never opened
    PortLine line(link);

    CHECK(r.run(line) == Outcome::NotStarted);

    CHECK(r.view.statuses == Lines{kNoPort});
    CHECK(r.view.questions.empty());
    CHECK(r.view.dots.empty());
    CHECK(keptfiles::entries(r.folder) == oldSet());
}
