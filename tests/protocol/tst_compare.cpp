/*
 * Tests the comparison of a controller against its backup, both for the nine sections and for the
 * recipe file, over a scripted line whose answers come from an in-test controller. CompareRun and
 * RecipeCompareRun each build a temporary backup folder and a controller that holds the same data,
 * so every test starts identical and then changes one side. The tests check the result lines and
 * statuses shown to the view, the exact bytes sent, and that the exchange matches a backup of the
 * same controller wait for wait. They also check that bad input is refused before anything is
 * sent, that failed reads and stops end the run, and that restores with verification compare
 * afterwards.
 */
#include "protocol/Compare.h"
#include "protocol/FullBackup.h"
#include "protocol/RecipeBackup.h"
#include "report/CompareLines.h"
#include "tests/protocol/RecipeController.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Final status of a comparison that finds no difference; the recipe case table also uses it to
// decide which Outcome a case expects.
const std::string kIdentical = "Controller and backup identical";
// Result text for a read that got no answer; the failure cases add a section or recipe prefix and,
// for recipes, the parameter.
const std::string kNoResponse = "Error - no response";
const std::string kWrongMode = "Error - check Korvane is in correct mode";

// A controller's nine sections for the scripted line. "#nR" is answered with a title, "[",
// the section's bytes and "]"; "#nW" takes the bytes framed after it and answers "!",
// storing them unless it drops writes (a controller that only says it took them).
struct SectionController {
    // Ten slots so sections 1 to 9 index directly; slot 0 is never used, because commands need a
    // digit from 1 to 9 and writes store at that same digit.
    std::array<std::string, 10> sections;  // [n]: bytes, CR LF lines
    bool dropWrites = false;
    // The default of 10 lies past section 9, so every read is answered.
    int silentFrom = 10;     // read-section commands from this section on go unanswered
    std::string readAnswer;  // when set, the answer to every read-section command instead

    // While a write is pending, every line goes to takeWriteLine; otherwise only three-character
    // commands "#", a digit 1 to 9 and a letter are acted on. An empty return is the silent
    // answer.
    std::string operator()(const std::string& line) {
        if (m_writing > 0)
            return takeWriteLine(line);
        // "#0R", "#1X", a four-character line and any other text all get the empty answer.
        if (line.size() != 3 || line[0] != '#' || line[1] < '1' || line[1] > '9')
            return {};
        const int n = line[1] - '0';
        // A write command answers nothing yet; it only records the target section and starts a
        // fresh body, which takeWriteLine fills until the closing frame.
        if (line[2] == 'W') {
            m_writing = n;
            m_inBody = false;
            m_body.clear();
            return {};
        }
        // With silentFrom 5, for example, "#5R" through "#9R" return empty, so sections 1 to 4 are
        // read and section 5 times out.
        if (line[2] != 'R' || n >= silentFrom)
            return {};
        // Used to answer with a wrong-mode reply or an endless run of CRs, whatever the section
        // asked for.
        if (!readAnswer.empty())
            return readAnswer;
        // For section 2 this gives "Section 2", "[", then the four lines of sectionBytes(2), then
        // "]", each ended by CR LF.
        return "Section " + std::to_string(n) + "\r\n[\r\n" + sections[n] + "]\r\n";
    }

private:
    // The bytes between the frames "\r<\r" and "\r>\r" arrive split at their CRs.
    std::string takeWriteLine(const std::string& line) {
        // Lines before the opening "<" are dropped, including the empty piece in front of the
        // first CR of the frame.
        if (!m_inBody) {
            m_inBody = line == "<";
            return {};
        }
        // Every piece up to the closing ">" belongs to the body.
        if (line != ">") {
            m_body.push_back(line);
            return {};
        }
        std::string body;
        // Joining with a CR between pieces restores the bytes: the body "a\r\nb\r\n" arrives as
        // "a", "\nb", "\n" and is rebuilt as "a\r\nb\r\n".
        for (std::size_t i = 0; i < m_body.size(); ++i)
            body += (i ? "\r" : "") + m_body[i];
        // With dropWrites the old bytes stay in place while "!" is still answered, which is what
        // the verified restore must catch.
        if (!dropWrites)
            sections[m_writing] = body;
        // Clearing m_writing sends the following lines back to command parsing.
        m_writing = 0;
        return "!\r";
    }

    // 0 while no write is in progress, otherwise the section being written.
    int m_writing = 0;
    bool m_inBody = false;
    Lines m_body;
};

// Section n as a controller holds it, and as its backup file holds it.
std::string sectionBytes(int n) {
    // Four lines with a tab and an empty line, so comparisons go through tab escaping and empty
    // lines; for n = 2 the second line is "102 Setting\t14".
    return "SECTION " + std::to_string(n) + "\r\n" + std::to_string(100 + n) + " Setting\t" +
           std::to_string(n * 7) + "\r\n\r\nlast line\r\n";
}

// A backup folder, a controller holding what the folder's nine files hold, and a run.
struct CompareRun {
    // Members are built in declaration order, so t, declared last, gets a line and a view that
    // already exist.
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    SectionController controller;
    Transfer t{line, view, Timing::production()};

    // Both sides get sectionBytes(n) for every section, so an unchanged run is identical and each
    // test changes only what it examines.
    CompareRun() {
        view.folder = dir.path();
        t.folder = dir.path();
        for (int n = 1; n <= 9; ++n) {
            controller.sections[n] = sectionBytes(n);
            writeFile(n, sectionBytes(n));
        }
        // The lambda captures this, which is why copying is deleted below: a copy would still
        // answer through the original's controller.
        line.controller = [this](const std::string& l) { return controller(l); };
    }
    CompareRun(const CompareRun&) = delete;
    CompareRun& operator=(const CompareRun&) = delete;

    fs::path file(int n) const { return sectionrun::sectionPath(dir.path(), n); }
    void writeFile(int n, const std::string& bytes) const {
        // REQUIRE ends the test at once if the file cannot be written, so no case runs against a
        // half-built folder.
        REQUIRE(bytefiles::write(file(n), bytes));
    }
    // Lists the folder recursively, so a comparison that leaves any new file or folder behind
    // changes the set.
    std::set<fs::path> folderContent() const {
        std::set<fs::path> out;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            out.insert(entry.path());
        return out;
    }
};

// The bytes a comparison is expected to send: {1, 2} gives "#1R\r#2R\r".
Bytes readCommands(const std::vector<int>& sections) {
    std::string out;
    for (const int n : sections)
        out += "#" + std::to_string(n) + "R\r";
    return out;
}

// One "identical" result per section from first to last inclusive; an empty list when first is
// past last.
Lines identicalResults(int first, int last) {
    Lines out;
    for (int n = first; n <= last; ++n)
        out.push_back("Section " + std::to_string(n) + ": identical");
    return out;
}

// Takes a by value and appends b, so calls can be nested to build expected results.
Lines plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ---- Showing a line, splitting a file ---------------------------------------------------------

TEST_CASE(
    "A line is shown with every byte but printable ASCII escaped, cut around the difference") {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t focus;
        std::string shown;
    };
    // A hundred 'a' with a 'B' at index 80, used both inside a longer line and alone.
    const std::string hundred(100, 'a');
    std::string marked = hundred;
    marked[80] = 'B';
    // The widths add up to 60 each: 57 + "..." for a cut start; "..." + 20 + "B" + 33 + "..."
    // around index 100, whose window starts 20 bytes before the difference; and "..." + 37 + "B" +
    // 19 near the end, where the window runs to the line's last byte.
    const Case cases[] = {
        {"printable as it is", "100 Language\tx", 0, "100 Language\\x09x"},
        {"control bytes and NUL", std::string("a\x01\0b", 4), 0, "a\\x01\\x00b"},
        {"a backslash doubled, so an escape is never ambiguous", "C:\\x01", 0, "C:\\\\x01"},
        {"bytes above 126",
         "\xB0"
         "C\x7F",
         0, "\\xB0C\\x7F"},
        {"a CR inside a line", "a\rb", 0, "a\\x0Db"},
        {"exactly as wide as allowed", std::string(60, 'z'), 0, std::string(60, 'z')},
        {"a long line from its start", hundred, 0, std::string(57, 'a') + "..."},
        {"a long line around its difference", std::string(20, 'a') + marked + std::string(80, 'a'),
         100, "..." + std::string(20, 'a') + "B" + std::string(33, 'a') + "..."},
        {"near the end of a long line, as much as fits", marked, 80,
         "..." + std::string(37, 'a') + "B" + std::string(19, 'a')},
        {"an escape is never cut in two", std::string(30, '\x01'), 0,
         [] {
             // Fourteen four-character escapes make 56, plus "..." 59; a fifteenth would make 63,
             // so it is left out whole rather than cut.
             std::string s;
             for (int i = 0; i < 14; ++i)
                 s += "\\x01";
             return s + "...";
         }()},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string shown = shownLine(c.bytes, c.focus);
        CHECK(Bytes(shown) == Bytes(c.shown));
        // Every case, not just the long ones, must fit the shown width.
        CHECK(shown.size() <= kShownWidth);
    }
}

TEST_CASE("A backup file's lines are those ended by CR LF, and what follows the last one") {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // An empty file has no lines, and a trailing piece without CR LF is still a line. A lone CR or
    // LF splits nothing, so "a\rb\nc" stays one line.
    const Case cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a\rb\nc"}},
    };
    for (const Case& c : cases) {
        CAPTURE(corechecks::literal(c.bytes));
        CHECK(fileLines(c.bytes) == c.lines);
    }
}

// ---- Sections -----------------------------------------------------------------------------------

TEST_CASE("Compare: a controller holding the backup is identical, read as a backup reads it") {
    CompareRun r;
    // Taken before the run, to prove the comparison writes nothing into the backup folder.
    const auto before = r.folderContent();

    CHECK(compareFullSet(r.t) == Outcome::Success);

    CHECK(r.view.results == identicalResults(1, 9));
    CHECK(r.view.lastStatus() == kIdentical);
    CHECK(r.view.endedWell());
    CHECK(r.folderContent() == before);  // nothing written, nothing left behind
    CHECK(r.view.dots == sectionrun::dotPairs(9));

    // The same exchange, wait for wait, as a Full backup of the same controller.
    TempDir other;
    ScriptedLine backupLine;
    RecordingView backupView;
    backupView.folder = other.path();
    // A copy of the controller as it stands, so the backup run faces the same sections with its
    // own state.
    SectionController same = r.controller;
    backupLine.controller = [&same](const std::string& l) { return same(l); };
    Transfer backup{backupLine, backupView, Timing::production()};
    backup.folder = backupView.folder;
    REQUIRE(backupFullSet(backup) == Outcome::Success);
    // The two runs must exchange the same traffic, and reach the same scripted time, so the
    // comparison reads each section exactly as a backup does.
    CHECK(sectionrun::trace(r.line.events()) == sectionrun::trace(backupLine.events()));
    CHECK(r.line.now() == backupLine.now());
    // Statuses as the backup shows them, with the comparison's own final one.
    Lines statuses = backupView.statuses;
    // Only the last status differs: the comparison ends with its own verdict where the backup ends
    // with its success.
    statuses.back() = kIdentical;
    CHECK(r.view.statuses == statuses);
}

TEST_CASE("Compare: a section that differs is named, with the first line that differs") {
    struct Case {
        const char* what;
        std::string controllerHolds;  // section 6
        Lines shown;                  // its result lines
    };
    const std::string six = sectionBytes(6);  // "SECTION 6", "106 Setting\t42", "", "last line"
    std::string oneByte = six;
    oneByte[oneByte.find("42")] = '5';
    std::string controlByte = six;
    controlByte[controlByte.find("last")] = '\x01';
    const std::string longLine = std::string(70, 'w') + "x" + std::string(29, 'w');
    const Case cases[] = {
        {"one byte changed",
         oneByte,
         {"Section 6: differs at line 2", "  backup:     106 Setting\\x0942",
          "  controller: 106 Setting\\x0952"}},
        {"a byte that cannot be seen",
         controlByte,
         {"Section 6: differs at line 4", "  backup:     last line",
          "  controller: \\x01ast line"}},
        {"the controller holds a line more",
         six + "extra\r\n",
         {"Section 6: differs at line 5", "  backup:     (no line: the section ends before it)",
          "  controller: extra"}},
        {"the controller ends early",
         "SECTION 6\r\n",
         {"Section 6: differs at line 2", "  backup:     106 Setting\\x0942",
          "  controller: (no line: the section ends before it)"}},
        {"an empty section",
         "",
         {"Section 6: differs at line 1", "  backup:     SECTION 6",
          "  controller: (no line: the section ends before it)"}},
        {"a long line, shown where it differs",
         "SECTION 6\r\n" + longLine + "\r\n",
         {"Section 6: differs at line 2", "  backup:     106 Setting\\x0942",
          "  controller: " + std::string(57, 'w') + "..."}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CompareRun r;
        r.controller.sections[6] = c.controllerHolds;

        CHECK(compareFullSet(r.t) == Outcome::Failed);

        CHECK(r.view.results ==
              plus(plus(identicalResults(1, 5), c.shown), identicalResults(7, 9)));
        CHECK(r.view.lastStatus() == "Controller and backup differ in 1 section");
        // Every section is read, including those after the difference.
        CHECK(Bytes(r.line.sent()) == readCommands({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    SUBCASE("the difference of a long line is kept in view") {
        CompareRun r;
        // Ninety bytes with the difference at index 75; both shown lines are windows starting at
        // index 33 and running to the line's end, 57 bytes after "...".
        std::string backupLine = std::string(90, 'q');
        std::string controllerLine = backupLine;
        controllerLine[75] = 'R';
        r.writeFile(2, backupLine + "\r\n");
        r.controller.sections[2] = controllerLine + "\r\n";
        // Emptying section 8 as well makes a second difference, so the final status must use the
        // plural.
        r.controller.sections[8] = "";
        CHECK(compareFullSet(r.t) == Outcome::Failed);
        // results[0] is section 1's identical line, so section 2's three lines follow at 1 to 3.
        CHECK(r.view.results[1] == "Section 2: differs at line 1");
        CHECK(r.view.results[2] == "  backup:     ..." + std::string(57, 'q'));
        CHECK(r.view.results[3] ==
              "  controller: ..." + std::string(42, 'q') + "R" + std::string(14, 'q'));
        CHECK(r.view.lastStatus() == "Controller and backup differ in 2 sections");
    }
}

// A section is identical only when a restore of its file would send what the controller holds:
// the controller's lines, each with the CR LF a backup writes, against the file's bytes. A file
// that lacks its last CR LF, or holds a CR or an LF inside a line, is no such file.
TEST_CASE("Compare: byte for byte what a restore of the file would send") {
    struct Case {
        const char* what;
        std::string file;        // 3.KVX
        std::string controller;  // section 3 as the controller holds it
        Lines shown;             // empty: identical
    };
    // Each case changes only section 3, so sections 1, 2 and 4 to 9 stay identical around its
    // lines.
    const Case cases[] = {
        {"the same lines", "a\r\nb\r\n", "a\r\nb\r\n", {}},
        {"an empty file, an empty section", "", "", {}},
        {"an empty line", "a\r\n\r\n", "a\r\n\r\n", {}},
        {"the last CR LF missing",
         "a\r\nb",
         "a\r\nb\r\n",
         {"Section 3: differs at line 2", "  backup:     b (no CR LF at the end of the file)",
          "  controller: b"}},
        {"only the CR of the last line end",
         "a\r\nb\r",
         "a\r\nb\r\n",
         {"Section 3: differs at line 2", "  backup:     b\\x0D (no CR LF at the end of the file)",
          "  controller: b"}},
        {"a CR inside a line",
         "a\rb\r\n",
         "a\r\nb\r\n",
         {"Section 3: differs at line 1", "  backup:     a\\x0Db", "  controller: a"}},
        {"a lone LF inside a line",
         "a\nb\r\n",
         "ab\r\n",
         {"Section 3: differs at line 1", "  backup:     a\\x0Ab", "  controller: ab"}},
        {"a CR LF alone where the section is empty",
         "\r\n",
         "",
         {"Section 3: differs at line 1",
          "  backup:     ", "  controller: (no line: the section ends before it)"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CompareRun r;
        r.writeFile(3, c.file);
        r.controller.sections[3] = c.controller;

        const Outcome outcome = compareFullSet(r.t);

        if (c.shown.empty()) {
            CHECK(outcome == Outcome::Success);
            CHECK(r.view.results == identicalResults(1, 9));
            continue;
        }
        CHECK(outcome == Outcome::Failed);
        CHECK(r.view.results ==
              plus(plus(identicalResults(1, 2), c.shown), identicalResults(4, 9)));
        CHECK(r.view.lastStatus() == "Controller and backup differ in 1 section");
    }
}

// What compare reads is bounded as a restore's reading is, with the same status; a sparse
// file, so the test writes (almost) nothing to the disk.
TEST_CASE("Compare: a backup larger than any backup is refused, nothing sent") {
    CompareRun r;
    // One byte past 16 MB, the smallest size the limit refuses.
    fs::resize_file(r.file(2), (std::uintmax_t{16} << 20) + 1);
    CHECK(compareFullSet(r.t) == Outcome::NotStarted);
    // For sections the status names the folder; for the recipe file below it names the file.
    CHECK(r.view.statuses == Lines{"Error - " + r.dir.path().string() +
                                   " holds more than 16 MB, more than any backup - nothing sent"});
    CHECK(r.line.sent().empty());
    CHECK(r.view.results.empty());
    fs::resize_file(r.file(2), 0);

    // The recipe file the same way.
    const fs::path recipes = r.dir.path() / "Recipes.KVX";
    REQUIRE(bytefiles::write(recipes, "1\t5\r\n"));
    fs::resize_file(recipes, (std::uintmax_t{16} << 20) + 1);
    RecordingView view;
    view.folder = r.dir.path();
    ScriptedLine line;
    Transfer t{line, view, Timing::production()};
    t.folder = view.folder;
    // Compares recipes up to 3, but the file's size alone is enough to refuse it.
    CHECK(compareRecipeFile(t, 3) == Outcome::NotStarted);
    CHECK(view.statuses == Lines{"Error - " + recipes.string() +
                                 " holds more than 16 MB, more than any backup - nothing sent"});
    CHECK(line.sent().empty());
    fs::resize_file(recipes, 0);
}

TEST_CASE("Compare: a missing section file is a difference, and its section is not read") {
    CompareRun r;
    // With file 4 gone, its read is skipped entirely while the other eight sections are still read
    // and compared.
    fs::remove(r.file(4));

    CHECK(compareFullSet(r.t) == Outcome::Failed);

    CHECK(r.view.results == plus(plus(identicalResults(1, 3), {"Section 4: no backup file"}),
                                 identicalResults(5, 9)));
    CHECK(r.view.lastStatus() == "Controller and backup differ in 1 section");
    CHECK(Bytes(r.line.sent()) == readCommands({1, 2, 3, 5, 6, 7, 8, 9}));
}

TEST_CASE("Compare: nothing is sent without a backup, a readable one, or a port") {
    SUBCASE("no section file at all") {
        CompareRun r;
        for (int n = 1; n <= 9; ++n)
            fs::remove(r.file(n));
        CHECK(compareFullSet(r.t) == Outcome::NotStarted);
        CHECK(r.view.statuses == Lines{"BackUp Files not found - please check directory"});
        CHECK(r.line.sent().empty());
        CHECK(r.view.results.empty());
    }
    // Unlike an unreadable file, a folder counts as a missing file: the run goes on, and only
    // section 7 is not read.
    SUBCASE("a folder in place of a section file is no backup file") {
        CompareRun r;
        fs::remove(r.file(7));
        fs::create_directory(r.file(7));
        CHECK(compareFullSet(r.t) == Outcome::Failed);
        CHECK(r.view.results[6] == "Section 7: no backup file");
        CHECK(r.line.sent().find("#7R") == std::string::npos);
    }
    SUBCASE("a section file that cannot be read is refused before anything is sent") {
        // Skipped where /proc/self/mem is not available to stand for an unreadable file.
        if (!corechecks::haveProcSelfMem())
            return;
        CompareRun r;
        // An ordinary file that opens but whose first read fails.
        fs::remove(r.file(3));
        fs::create_symlink("/proc/self/mem", r.file(3));
        CHECK(compareFullSet(r.t) == Outcome::NotStarted);
        CHECK(r.view.statuses == Lines{"Error - cannot read " + r.file(3).string()});
        CHECK(r.line.sent().empty());
    }
    SUBCASE("no port") {
        CompareRun r;
        // With the line reported closed, the run is refused before any command is written.
        r.line.open = false;
        CHECK(compareFullSet(r.t) == Outcome::NotStarted);
        CHECK(r.view.statuses == Lines{"No Com port open - choose a port in the Com Port menu"});
        CHECK(r.line.sent().empty());
    }
}

TEST_CASE("Compare: a read that fails ends the comparison, never as identical") {
    struct Case {
        const char* what;
        int silentFrom;
        std::string readAnswer;
        // A section made to differ before the failure, to show the failure's status wins over a
        // count of differences.
        int differentSection;  // 0: none
        Lines lastResults;
        std::string final;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"the controller stops answering at section 5",
         5,
         "",
         0,
         {"Section 4: identical", "Section 5: " + kNoResponse},
         "Compare incomplete - section 5 could not be read",
         {1, 2, 3, 4, 5}},
        {"after a difference",
         5,
         "",
         2,
         {"Section 4: identical", "Section 5: " + kNoResponse},
         "Compare incomplete - section 5 could not be read",
         {1, 2, 3, 4, 5}},
        {"a controller in the wrong mode",
         10,
         "?10\r",
         0,
         {"Section 1: " + kWrongMode},
         "Compare incomplete - section 1 could not be read",
         {1}},
        {"a controller that never starts its data",
         10,
         std::string(10001, '\r'),
         0,
         {"Section 1: Error - the Korvane sent 10000 lines without starting the section"},
         "Compare incomplete - section 1 could not be read",
         {1}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CompareRun r;
        r.controller.silentFrom = c.silentFrom;
        r.controller.readAnswer = c.readAnswer;
        if (c.differentSection)
            r.controller.sections[c.differentSection] = "changed\r\n";

        CHECK(compareFullSet(r.t) == Outcome::Failed);

        REQUIRE(r.view.results.size() >= c.lastResults.size());
        // Only the last results are checked: the failing section's result must come last, after
        // the identical or differing ones before it.
        CHECK(Lines(r.view.results.end() - static_cast<long>(c.lastResults.size()),
                    r.view.results.end()) == c.lastResults);
        CHECK(r.view.lastStatus() == c.final);
        CHECK_FALSE(r.view.endedWell());
        CHECK(Bytes(r.line.sent()) == readCommands(c.sent));
        // No status may call a run identical when it ended on a failed read, even if every section
        // read so far matched.
        for (const std::string& status : r.view.statuses)
            CHECK(status.find("identical") == std::string::npos);
    }
}

TEST_CASE("Compare: a stop ends the comparison at once") {
    CompareRun r;
    sectionrun::StopAfter stopping(r.line, ScriptedLine::Op::Read, 10);
    // A separate Transfer over the stopping wrapper, since r.t talks to r.line directly.
    Transfer t{stopping, r.view, Timing::production()};
    t.folder = r.view.folder;
    CHECK(compareFullSet(t) == Outcome::Cancelled);
    CHECK(r.view.lastStatus() == "Transfer stopped by user");
    // Section 2 had come whole before the stop cut its reading short: it is still compared,
    // and nothing after it is asked for.
    CHECK(r.view.results == identicalResults(1, 2));
    CHECK(Bytes(r.line.sent()) == readCommands({1, 2}));
    CHECK(r.view.dots == sectionrun::dotPairs(2));
}

TEST_CASE("Restore --verify: a controller that drops section writes is caught") {
    struct Case {
        const char* what;
        bool dropWrites;
        Outcome outcome;
        std::string final;
    };
    const Case cases[] = {
        {"a controller that stores what it takes", false, Outcome::Success,
         "Restore verified: controller and backup identical"},
        {"a controller that answers \"!\" and stores nothing", true, Outcome::Failed,
         "Restore not verified: controller and backup differ in 9 sections"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CompareRun r;
        // The controller holds something else before the restore.
        for (int n = 1; n <= 9; ++n)
            r.controller.sections[n] = "OLD " + std::to_string(n) + "\r\n";
        r.controller.dropWrites = c.dropWrites;

        CHECK(restoreFullSetVerified(r.t) == c.outcome);

        CHECK(r.view.lastStatus() == c.final);
        // The restore ran whole before the first section was read back.
        const auto restored =
            std::find(r.view.statuses.begin(), r.view.statuses.end(), "Successful restore");
        REQUIRE(restored != r.view.statuses.end());
        // The first status after the restore's success is the first read, so no section is read
        // back while the restore is still running.
        CHECK(*std::next(restored) == "Receiving data 1");
        // Nine sections of three lines each (header, backup, controller) when nothing was stored,
        // one line each when all match.
        REQUIRE(r.view.results.size() == (c.dropWrites ? 27u : 9u));
        if (c.dropWrites) {
            CHECK(r.view.results[0] == "Section 1: differs at line 1");
            CHECK(r.view.results[1] == "  backup:     SECTION 1");
            CHECK(r.view.results[2] == "  controller: OLD 1");
        }
    }

    SUBCASE("a restore that fails is not followed by a comparison") {
        CompareRun r;
        r.controller.silentFrom = 1;
        // Replacing the controller with one that never answers makes the restore fail at its first
        // write.
        r.line.controller = [](const std::string&) { return std::string(); };
        CHECK(restoreFullSetVerified(r.t) == Outcome::Failed);
        CHECK(r.view.lastStatus() == "Error - Incomplete restore");
        CHECK(r.view.results.empty());
        // A failed restore must send no read command at all.
        CHECK(r.line.sent().find("#1R") == std::string::npos);
    }
}

// ---- Recipes ------------------------------------------------------------------------------------

namespace {

// Recipes 1 to 4 on the controller and in Recipes.KVX, as a backup of recipes 1 to 4 writes it.
struct RecipeCompareRun {
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    RecipeController controller;
    // When false, write commands get the controller's answer but change nothing, to test that
    // verification catches it.
    bool storeWrites = true;
    Transfer t{line, view, Timing::production()};

    RecipeCompareRun() {
        view.folder = dir.path();
        t.folder = dir.path();
        // Matches the file below: each line is a recipe number followed by its values,
        // tab-separated; recipe 3 has none and recipe 4 holds an empty middle value.
        controller.recipes = {{"350", "12"}, {"100.5"}, {}, {"7", "", "-3"}};
        writeFile("1\t350\t12\r\n2\t100.5\r\n3\r\n4\t7\t\t-3\r\n");
        // Writes are stored, as a controller does, unless the test says otherwise.
        line.controller = [this](const std::string& l) {
            // A write "#R 1 2 12" reads r = 1 and p = 2, and %n records 7, the offset after the
            // blanks; the byte before it is a space, so "12" is stored. A line ending right after
            // p leaves valueAt past p's last digit, which is no space, so nothing is stored.
            int r = 0, p = 0, valueAt = 0;
            if (storeWrites && std::sscanf(l.c_str(), "#R %d %d %n", &r, &p, &valueAt) == 2 &&
                valueAt > 0 && l[static_cast<std::size_t>(valueAt) - 1] == ' ')
                controller
                    .recipes[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(p - 1)] =
                    l.substr(static_cast<std::size_t>(valueAt));
            // The RecipeController answers every line, stored or not.
            return controller(l);
        };
    }
    // Copying is deleted because the line's lambda captures this.
    RecipeCompareRun(const RecipeCompareRun&) = delete;
    RecipeCompareRun& operator=(const RecipeCompareRun&) = delete;

    fs::path file() const { return dir.path() / "Recipes.KVX"; }
    void writeFile(const std::string& bytes) const { REQUIRE(bytefiles::write(file(), bytes)); }
};

Lines identicalRecipes(int first, int last) {
    Lines out;
    for (int r = first; r <= last; ++r)
        out.push_back("Recipe " + std::to_string(r) + ": identical");
    return out;
}

}  // namespace

TEST_CASE("Compare recipes: identical recipes, read as a recipe backup reads them") {
    RecipeCompareRun r;
    const std::string file = bytefiles::read(r.file());

    CHECK(compareRecipeFile(r.t, 4) == Outcome::Success);

    CHECK(r.view.results == identicalRecipes(1, 4));
    CHECK(r.view.lastStatus() == kIdentical);
    // The comparison leaves the recipe file's bytes as they were.
    CHECK(Bytes(bytefiles::read(r.file())) == Bytes(file));
    CHECK(fs::directory_iterator(r.dir.path()) != fs::directory_iterator());
    // The folder still holds exactly one entry, the recipe file, so nothing was left behind.
    CHECK(std::distance(fs::directory_iterator(r.dir.path()), fs::directory_iterator()) == 1);

    // The same exchanges, wait for wait, as a recipe backup of recipes 1 to 4.
    TempDir other;
    ScriptedLine backupLine;
    RecordingView backupView;
    backupView.folder = other.path();
    RecipeController same = r.controller;
    backupLine.controller = [&same](const std::string& l) { return same(l); };
    Transfer backup{backupLine, backupView, Timing::production()};
    backup.folder = backupView.folder;
    REQUIRE(backupRecipes(backup, 4) == Outcome::Success);
    CHECK(sectionrun::trace(r.line.events()) == sectionrun::trace(backupLine.events()));
    Lines statuses = backupView.statuses;
    // Dropped because the backup shows one status more, at its start, than the comparison does.
    statuses.erase(statuses.begin());  // the backup empties the status line first
    statuses.back() = kIdentical;
    CHECK(r.view.statuses == statuses);
}

TEST_CASE("Compare recipes: every way a recipe can differ is named") {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::vector<std::string>> controller;
        int max;
        Lines results;
        std::string final;
    };
    // The final status counts differing recipes; each extra line in the file counts as one, so two
    // extra lines make "2 recipes".
    const Case cases[] = {
        {"a value changed",
         "1\t350\t12\r\n2\t100.5\r\n",
         {{"350", "13"}, {"100.5"}},
         2,
         {"Recipe 1: differs at parameter 2", "  backup:     12", "  controller: 13",
          "Recipe 2: identical"},
         "Controller and backup differ in 1 recipe"},
        {"the controller's recipe has fewer parameters",
         "1\t350\t12\r\n",
         {{"350"}},
         1,
         {"Recipe 1: differs at parameter 2", "  backup:     12",
          "  controller: (no value: the recipe ends before it)"},
         "Controller and backup differ in 1 recipe"},
        {"the file's recipe has fewer parameters",
         "1\t350\r\n",
         {{"350", "12"}},
         1,
         {"Recipe 1: differs at parameter 2", "  backup:     (no value: the recipe ends before it)",
          "  controller: 12"},
         "Controller and backup differ in 1 recipe"},
        {"a recipe missing from the file",
         "1\t350\r\n3\t5\r\n",
         {{"350"}, {"9"}, {"5"}},
         3,
         {"Recipe 1: identical", "Recipe 2: missing in file", "Recipe 3: identical"},
         "Controller and backup differ in 1 recipe"},
        {"lines for recipes not compared",
         "1\t350\r\n2\t1\r\nx\t4\r\n",
         {{"350"}, {"1"}},
         1,
         {"Recipe 1: identical", "Recipe x: extra in file", "Recipe 2: extra in file"},
         "Controller and backup differ in 2 recipes"},
        {"a recipe named twice",
         "1\t350\r\n1\t351\r\n",
         {{"350"}},
         1,
         {"Recipe 1: identical", "Recipe 1: extra in file"},
         "Controller and backup differ in 1 recipe"},
        {"blanks count for nothing, as in a restore",
         "1\t3 50\t\r\n",
         {{"35 0", ""}},
         1,
         {"Recipe 1: identical"},
         kIdentical},
        {"an empty value is a value",
         "1\t\t7\r\n",
         {{"", "7"}},
         1,
         {"Recipe 1: identical"},
         kIdentical},
        {"bytes that cannot be seen are shown escaped",
         "1\t\xB0"
         "C\r\n",
         {{"\xB0"
           "F"}},
         1,
         {"Recipe 1: differs at parameter 1", "  backup:     \\xB0C", "  controller: \\xB0F"},
         "Controller and backup differ in 1 recipe"},
        {"a last line without its line end",
         "1\t350\r\n2\t8",
         {{"350"}, {"8"}},
         2,
         identicalRecipes(1, 2),
         kIdentical},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        RecipeCompareRun r;
        r.writeFile(c.file);
        r.controller.recipes = c.controller;

        // The expected outcome follows from the final status: Success only for the identical
        // status.
        CHECK(compareRecipeFile(r.t, c.max) ==
              (c.final == kIdentical ? Outcome::Success : Outcome::Failed));
        CHECK(r.view.results == c.results);
        CHECK(r.view.lastStatus() == c.final);
    }
}

TEST_CASE("Compare recipes: a read that fails ends the comparison, never as identical") {
    struct Case {
        const char* what;
        std::string reply;
        std::string result;
    };
    const Case cases[] = {
        {"silence", "", "Recipe 2: " + kNoResponse + " at parameter 1"},
        {"the wrong mode", "?10\r", "Recipe 2: " + kWrongMode + " at parameter 1"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        RecipeCompareRun r;
        // Recipe 2's read fails at parameter 1, after recipe 1 has been compared.
        r.controller.failRead = std::make_pair(2, 1);
        r.controller.failReply = c.reply;

        CHECK(compareRecipeFile(r.t, 4) == Outcome::Failed);

        CHECK(r.view.results == Lines{"Recipe 1: identical", c.result});
        CHECK(r.view.lastStatus() == "Compare incomplete - recipe 2 could not be read");
        // The failed read is the last one, so nothing is read after the failure.
        CHECK(r.controller.reads.back() == std::make_pair(2, 1));
        // The last progress mark records the failure.
        CHECK(r.view.dots.back() == false);
    }
}

TEST_CASE("Compare recipes: nothing is sent without the recipe file or a port") {
    RecipeCompareRun r;
    fs::remove(r.file());
    CHECK(compareRecipeFile(r.t, 4) == Outcome::NotStarted);
    CHECK(r.view.statuses == Lines{"Backup File not found - please check directory"});
    CHECK(r.line.sent().empty());

    // A fresh run, since the first one's file is gone.
    RecipeCompareRun noPort;
    noPort.line.open = false;
    CHECK(compareRecipeFile(noPort.t, 4) == Outcome::NotStarted);
    CHECK(noPort.line.sent().empty());
}

TEST_CASE("Recipes restore --verify: reads back every recipe the file holds") {
    struct Case {
        const char* what;
        bool storeWrites;
        Outcome outcome;
        Lines results;
        std::string final;
    };
    const Case cases[] = {
        {"a controller that stores what it takes", true, Outcome::Success, identicalRecipes(1, 4),
         "Restore verified: controller and backup identical"},
        {"a controller that answers \"00\" and stores nothing",
         false,
         Outcome::Failed,
         {"Recipe 1: differs at parameter 1", "  backup:     350", "  controller: 0",
          "Recipe 2: differs at parameter 1", "  backup:     100.5", "  controller: 0",
          "Recipe 3: identical", "Recipe 4: differs at parameter 1", "  backup:     7",
          "  controller: 0"},
         "Restore not verified: controller and backup differ in 3 recipes"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        RecipeCompareRun r;
        r.storeWrites = c.storeWrites;
        // The controller starts with zeros, so only stored writes can make it match the file.
        r.controller.recipes = {{"0", "0"}, {"0"}, {}, {"0", "0", "0"}};

        CHECK(restoreRecipesVerified(r.t) == c.outcome);

        // The file holds six values (two, one, none and three), and every one is written, whether
        // stored or not.
        CHECK(r.controller.writes.size() == 6);
        CHECK(r.view.results == c.results);
        CHECK(r.view.lastStatus() == c.final);
        CHECK(std::find(r.view.statuses.begin(), r.view.statuses.end(), "Successful restore") !=
              r.view.statuses.end());
    }
}
