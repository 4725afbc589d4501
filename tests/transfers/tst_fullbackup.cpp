/*
 * Tests CmdBackUp_Full, the nine-section download in which section n is asked for with "#nR" and
 * the reply lines between "[" and "]" are stored in that section's file with CR LF endings.
 * BackupRun ties a ScriptedLine to a RecordingView. The line's controller lambda answers from the
 * replies array. The view supplies the backup folder and the overwrite answer, and records
 * statuses, dots and questions. Each test edits replies, the view or the folder, calls run() once,
 * and then checks what was sent, shown and written. Table rows run as doctest subcases, and each
 * one builds its own BackupRun.
 */
#include "CoreChecks.h"
#include "FullBackup.h"
#include "PortLine.h"
#include "SectionRun.h"
#include "SerialLink.h"
#include "TempDir.h"

#include <doctest/doctest.h>

#include <array>
#include <string>
#include <vector>

using namespace sectionrun;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// The exact overwrite prompt the view must receive, compared character for character with its CR
// included.
const std::string kQuestion =
    "Backup file already exists.\rPress OK to overwrite this file or Cancel to select another "
    "directory";

// A backup folder and a controller that answers every read-section command "#nR" with
// replies[n] (by default the section's one data line between the markers).
struct BackupRun {
    TempDir dir;
    fs::path folder;
    ScriptedLine line;
    RecordingView view;
    // Ten slots so that index n matches the section digit n; slot 0 is never answered, because the
    // controller only accepts the digits 1 to 9.
    std::array<std::string, 10> replies;

    BackupRun() {
        folder = dir.path();
        view.folder = folder;
        for (int n = 1; n <= 9; ++n)
            replies[n] = "[\rsection " + std::to_string(n) + "\r]\r";
        // The controller is handed what was sent without its CR ("#1R\r" arrives as "#1R"). Only
        // the three-byte form '#', digit, 'R' is answered; sent[1] - '0' turns the digit character
        // into the replies index, and anything else gets an empty reply, which acts as silence.
        line.controller = [this](const std::string& sent) -> std::string {
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R' && sent[1] >= '1' &&
                sent[1] <= '9')
                return replies[sent[1] - '0'];
            return {};
        };
    }
    // The controller captures this, so a copy would keep reading the original object's replies;
    // copying is therefore deleted.
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    Outcome run() { return run(line); }
    // Passing another Line lets a test put a wrapper such as StopAfter, or a PortLine, in front of
    // the same controller and view. Each call builds a fresh Transfer with production timing,
    // which is why the expected waits are the real 5000 ms and 100 ms.
    Outcome run(Line& via) {
        Transfer t{via, view, Timing::production()};
        return CmdBackUp_Full(t);
    }
    fs::path file(int n) const { return sectionPath(folder, n); }
};

// e.g. commands(1, 3) is "#1R\r#2R\r#3R\r"; when first > last the result is empty, which the tests
// use for zero finished sections.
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

// All 254 byte values other than 13 and 10, NUL and 0xFF included, to show that data bytes pass
// through unchanged.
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

    // Exactly nine read commands and no other bytes leave the line on a clean run.
    CHECK(Bytes(r.line.sent()) == commands(1, 9));
    // The hex form is space-separated byte pairs, so this finds "#3R\r" among the sent bytes.
    CHECK(hex(r.line.sent()).find("23 33 52 0d") != std::string::npos);
    // Each section: buffers emptied, command, drain, the 5 s for the controller, then reads.
    CHECK(firstOf(trace(r.line.events()), 7) ==
          Lines{"clear", "send 23 31 52 0d", "drain", "delay 5000", "read", "read", "read"});
    // One 5000 ms wait per section and no other delay when every section succeeds.
    CHECK(delays(r.line) == std::vector<int>(9, 5000));
    CHECK(r.view.statuses == plus(receivedStatuses(9), {"Successful backup"}));
    CHECK(r.view.dots == dotPairs(9));
    CHECK(r.view.questions.empty());
    for (int n = 1; n <= 9; ++n) {
        CAPTURE(n);
        // Each file holds the section's single data line with LF added after its CR.
        CHECK(Bytes(bytefiles::read(r.file(n))) == sectionText(n));
    }
}

TEST_CASE("Full backup: what section 1's reply puts in 1.KVX") {
    struct Row {
        std::string name;
        std::string reply;
        std::string file;
        std::string error;  // empty: the whole backup succeeds
    };
    const std::string noResponse = "Error - no response";
    const std::string wrongMode = "Error - check Korvane is in correct mode";
    // Rules the rows pin down: lines before the first "[" are ignored; a line that is exactly "]"
    // ends the section; each data line is written with CR LF; LF bytes are dropped anywhere; a
    // line that is exactly "?10" is a refusal; and a reply that stops without a final CR counts as
    // no response, with the unfinished line discarded.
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
        {"?10 before [", "?10\r[\rA\r]\r", "", wrongMode},
        {"?10 mid-data keeps the earlier lines", "[\rA\rB\r?10\rC\r]\r", "A\r\nB\r\n", wrongMode},
        {"silent controller", "", "", noResponse},
        {"cut off mid-data: the partial line is not stored", "[\rA\rpart", "A\r\n", noResponse},
        {"] without its CR does not end the section", "[\rA\r]", "A\r\n", noResponse},
        {"?10 without its CR is no answer", "[\rA\r?10", "A\r\n", noResponse},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            r.replies[1] = row.reply;

            const Outcome outcome = r.run();

            // 1.KVX exists even when section 1 fails, holding the lines stored before the failure.
            REQUIRE(fs::exists(r.file(1)));
            CHECK(Bytes(bytefiles::read(r.file(1))) == Bytes(row.file));
            if (row.error.empty()) {
                CHECK(outcome == Outcome::Success);
                CHECK(r.view.statuses == plus(receivedStatuses(9), {"Successful backup"}));
                CHECK(Bytes(r.line.sent()) == commands(1, 9));
            } else {
                CHECK(outcome == Outcome::Failed);
                CHECK(r.view.statuses == Lines{"Receiving data 1", row.error, "Incomplete backup"});
                CHECK(Bytes(r.line.sent()) == commands(1, 1));
                // On failure the expected waits are the section's 5000 ms followed by one 100 ms
                // wait, and nothing more.
                CHECK(delays(r.line) == std::vector<int>{5000, 100});
                CHECK(r.view.dots == dotPairs(1));
                // No later section is started once one has failed.
                CHECK_FALSE(fs::exists(r.file(2)));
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
                // On Cancel, nothing reaches the line, no status or dot is shown, and the old
                // 1.KVX keeps its bytes.
                CHECK(r.line.sent().empty());
                CHECK(r.view.statuses.empty());
                CHECK(r.view.dots.empty());
                CHECK(Bytes(bytefiles::read(r.file(1))) == Bytes("old\r\n"));
            } else {
                for (int n = 1; n <= 9; ++n) {
                    CAPTURE(n);
                    CHECK(Bytes(bytefiles::read(r.file(n))) == sectionText(n));
                }
            }
        }
    }
}

TEST_CASE("Full backup: a section file that cannot be created") {
    struct Row {
        std::string name;
        int blocked;  // the section whose file name is taken by a folder
        bool folderMissing;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {"backup folder missing", 1, true, Outcome::NotStarted},
        {"1.KVX is a folder", 1, false, Outcome::NotStarted},
        {"4.KVX is a folder after 1 to 3", 4, false, Outcome::Failed},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            if (row.folderMissing)
                r.view.folder = r.folder / "missing";
            else
                REQUIRE(fs::create_directory(r.file(row.blocked)));

            CHECK(r.run() == row.outcome);

            // done is the number of sections finished before the blocked one: for section 1 it is
            // 0, so no command is sent, only the error status appears and the outcome is
            // NotStarted; for section 4 sections 1 to 3 complete, 4's command is never sent, and
            // the outcome is Failed.
            const int done = row.blocked - 1;
            CHECK(r.view.statuses ==
                  plus(receivedStatuses(done), {"Invalid directory name - please check"}));
            CHECK(Bytes(r.line.sent()) == commands(1, done));
            CHECK(r.view.dots == dotPairs(done));
            CHECK(r.view.questions.empty());
            for (int n = 1; n <= done; ++n) {
                CAPTURE(n);
                CHECK(Bytes(bytefiles::read(r.file(n))) == sectionText(n));
            }
            // The run stops at the blocked section; the next file is never created.
            CHECK_FALSE(fs::exists(r.file(row.blocked + 1)));
        }
    }
}

TEST_CASE("Full backup: a failed write makes the backup incomplete" *
          doctest::description("needs /dev/full, a file every write to fails (Linux)") *
          doctest::skip(!corechecks::haveDevFull())) {
    // /dev/full accepts opens, but every write to it fails with "no space left on device".
    BackupRun r;
    // Every write to 2.KVX fails as on a full disk.
    fs::create_symlink("/dev/full", r.file(2));

    CHECK(r.run() == Outcome::Failed);

    // A failed write adds no error text of its own: after "Receiving data 2" only "Incomplete
    // backup" follows, and "Received data 2" never appears.
    CHECK(r.view.statuses == plus(receivedStatuses(1), {"Receiving data 2", "Incomplete backup"}));
    CHECK(Bytes(r.line.sent()) == commands(1, 2));
    CHECK(r.view.dots == dotPairs(2));
}

TEST_CASE("Full backup: a new folder applies from the next section") {
    BackupRun r;
    TempDir other;
    const fs::path second = other.path();
    // Keeps the default controller so the wrapper can pass every command on to it.
    auto answer = r.line.controller;
    // The user picks another folder while section 2 is being read.
    r.line.controller = [&](const std::string& sent) {
        if (sent == "#2R")
            r.view.folder = second;
        return answer(sent);
    };

    CHECK(r.run() == Outcome::Success);

    for (int n = 1; n <= 9; ++n) {
        CAPTURE(n);
        const bool inFirst = n <= 2;
        // Section 2's file is expected in the first folder, because the switch happens only when
        // "#2R" is sent; sections 3 to 9 go to the second folder.
        CHECK(fs::exists(sectionPath(r.folder, n)) == inFirst);
        CHECK(fs::exists(sectionPath(second, n)) == !inFirst);
        CHECK(Bytes(bytefiles::read(sectionPath(inFirst ? r.folder : second, n))) ==
              sectionText(n));
    }
}

TEST_CASE("Full backup: stopped by the user") {
    struct Row {
        std::string name;
        ScriptedLine::Op op;
        int count;  // the stop comes right after this many calls of op
        std::string reply1;
        int lastSection;
        std::string lastFile;
        Lines statuses;
    };
    // StopAfter raises the stop right after count calls of op. In the first row the stop follows
    // the send of "#2R", so 2.KVX exists but stays empty. In the second row the three reads return
    // "[" and two data lines, so 1.KVX holds A and B and section 1 never reports "Received". In
    // the third row the three reads end with "]", so section 1 completes and section 2 never
    // starts.
    const std::vector<Row> rows = {
        {"while section 2 waits for its data",
         ScriptedLine::Op::Send,
         2,
         "[\rA\r]\r",
         2,
         "",
         {"Receiving data 1", "Received data 1", "Receiving data 2"}},
        {"after two data lines",
         ScriptedLine::Op::Read,
         3,
         "[\rA\rB\rC\r]\r",
         1,
         "A\r\nB\r\n",
         {"Receiving data 1"}},
        {"between two sections",
         ScriptedLine::Op::Read,
         3,
         "[\rA\r]\r",
         1,
         "A\r\n",
         {"Receiving data 1", "Received data 1"}},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            BackupRun r;
            r.replies[1] = row.reply1;
            StopAfter line(r.line, row.op, row.count);

            CHECK(r.run(line) == Outcome::Cancelled);

            CHECK(r.view.statuses == plus(row.statuses, {"Transfer stopped by user"}));
            CHECK(Bytes(bytefiles::read(r.file(row.lastSection))) == Bytes(row.lastFile));
            CHECK(Bytes(r.line.sent()) == commands(1, row.lastSection));
            CHECK_FALSE(fs::exists(r.file(row.lastSection + 1)));
            CHECK(r.view.dots == dotPairs(row.lastSection));
            // The file of the section being read when the stop came must be left closed.
            CHECK_FILE_CLOSED(r.file(row.lastSection));
        }
    }
}

TEST_CASE("Full backup: with no port open it ends as with a silent controller") {
    BackupRun r;
    SerialLink link;  // never opened
    PortLine line(link);

    CHECK(r.run(line) == Outcome::Failed);

    // A port that was never opened yields the same statuses as a silent controller, with 1.KVX
    // created empty and no second file.
    CHECK(r.view.statuses == Lines{"Receiving data 1", "Error - no response", "Incomplete backup"});
    CHECK(Bytes(bytefiles::read(r.file(1))) == Bytes(""));
    CHECK_FALSE(fs::exists(r.file(2)));
}
