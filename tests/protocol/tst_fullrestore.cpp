#include "port/SerialLink.h"
#include "protocol/FullRestore.h"
#include "protocol/PortLine.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

using namespace sectionrun;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

std::string defaultContent(int n) {
    return "line " + std::to_string(n) + "\r\nsecond\r\n";
}

// Nine section files in a backup folder and a controller that answers the end frame of
// section n with answers[n] ("!" by default) and, when early[n] is set, answers the start
// frame too, while the upload is still to come.
struct RestoreRun {
    TempDir dir;
    fs::path folder;
    ScriptedLine line;
    RecordingView view;
    std::array<std::string, 10> answers;
    std::array<std::string, 10> early;
    int section = 0;

    RestoreRun() {
        folder = dir.path();
        view.folder = folder;
        for (int n = 1; n <= 9; ++n) {
            bytefiles::write(file(n), defaultContent(n));
            answers[n] = "!\r";
        }
        line.controller = [this](const std::string& sent) -> std::string {
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'W') {
                section = sent[1] - '0';
                return {};
            }
            if (sent == "<")
                return early[section];
            if (sent == ">")
                return answers[section];
            return {};
        };
    }
    RestoreRun(const RestoreRun&) = delete;
    RestoreRun& operator=(const RestoreRun&) = delete;

    Outcome run() { return run(line); }
    Outcome run(Line& via) {
        Transfer t{via, view, Timing::production()};
        t.folder = view.folder;
        return restoreFullSet(t);
    }
    fs::path file(int n) const { return sectionPath(folder, n); }
    void setAll(const std::string& content) {
        for (int n = 1; n <= 9; ++n)
            bytefiles::write(file(n), content);
    }
};

std::string upload(int n, const std::string& content) {
    return "#" + std::to_string(n) + "W\r" + "\r<\r" + content + "\r>\r";
}

std::string uploads(int last) {
    std::string out;
    for (int n = 1; n <= last; ++n)
        out += upload(n, defaultContent(n));
    return out;
}

Lines sentStatuses(int last) {
    Lines out;
    for (int n = 1; n <= last; ++n) {
        out.push_back("Sending data " + std::to_string(n));
        out.push_back("Sent data " + std::to_string(n));
    }
    return out;
}

std::string everyByteValue() {
    std::string out;
    for (int b = 0; b < 256; ++b)
        out += static_cast<char>(b);
    return out;
}

}  // namespace

TEST_CASE("Full restore: each file uploaded byte for byte") {
    struct Row {
        std::string name;
        std::string content;
    };
    const std::vector<Row> rows = {
        {"CR LF lines", "first\r\nsecond\r\n"},
        {"zero bytes", ""},
        {"LF without CR", "a\nb\n"},
        {"no line end at the end", "a\r\nb"},
        {"every byte value", everyByteValue()},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            const std::string& content = row.content;
            RestoreRun r;
            r.setAll(content);

            CHECK(r.run() == Outcome::Success);

            std::string expected;
            for (int n = 1; n <= 9; ++n)
                expected += upload(n, content);
            CHECK(Bytes(r.line.sent()) == Bytes(expected));
            // One send per byte of the file, between the two frames.
            const auto sends = r.line.eventsOf(ScriptedLine::Op::Send);
            const auto start = std::find_if(sends.begin(), sends.end(),
                                            [](const auto& e) { return e.bytes == "\r<\r"; });
            REQUIRE(start != sends.end());
            REQUIRE(sends.end() - start > static_cast<std::ptrdiff_t>(content.size() + 1));
            for (std::size_t i = 0; i < content.size(); ++i) {
                CAPTURE(i);
                CHECK(Bytes((start + 1 + static_cast<std::ptrdiff_t>(i))->bytes) ==
                      Bytes(std::string(1, content[i])));
            }
            CHECK(Bytes((start + 1 + static_cast<std::ptrdiff_t>(content.size()))->bytes) ==
                  Bytes("\r>\r"));
            // 5 ms before each CR byte and only there; 2 s closing every section.
            const auto& events = r.line.events();
            for (std::size_t i = 1; i < events.size(); ++i) {
                CAPTURE(i);
                const bool crByte =
                    events[i].op == ScriptedLine::Op::Send && events[i].bytes == "\r";
                const bool pause =
                    events[i - 1].op == ScriptedLine::Op::Delay && events[i - 1].ms == 5;
                CHECK(pause == crByte);
            }
            const auto crs = std::count(content.begin(), content.end(), '\r');
            const auto all = delays(r.line);
            CHECK(std::count(all.begin(), all.end(), 5) == 9 * crs);
            CHECK(std::count(all.begin(), all.end(), 2000) == 9);
            CHECK(all.size() == std::size_t(9 * (crs + 1)));
            CHECK(r.view.statuses == plus(sentStatuses(9), {"Successful restore"}));
            CHECK(r.view.dots == dotPairs(9));
        }
    }
}

TEST_CASE("Full restore: one section step by step") {
    RestoreRun r;
    r.setAll("A\r\nB");

    CHECK(r.run() == Outcome::Success);

    CHECK(firstOf(trace(r.line.events()), 20) ==
          Lines{"quiet 250",     "clear",         "send 23 31 57 0d",
                "drain",         "send 0d 3c 0d", "drain",
                "send 41",       "drain",         "delay 5",
                "send 0d",       "drain",         "send 0a",
                "drain",         "send 42",       "drain",
                "send 0d 3e 0d", "drain",         "read",
                "delay 2000",    "clear"});
}

TEST_CASE("Full restore: the acknowledgement of section 1") {
    struct Row {
        std::string name;
        std::string answer;
        std::string status;  // empty: the whole restore succeeds
    };
    const std::vector<Row> rows = {
        {"LF around ! is dropped", "\n!\n\r", ""},
        {"! and a blank", "! \r", "Unusual response - Section 1: ! "},
        {"empty line", "\r", "Unusual response - Section 1: "},
        {"?10", "?10\r", "Unusual response - Section 1: ?10"},
        {"silent", "", "Error - no response"},
        {"! without its CR", "!", "Error - no response"},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RestoreRun r;
            r.answers[1] = row.answer;

            const Outcome outcome = r.run();

            if (row.status.empty()) {
                CHECK(outcome == Outcome::Success);
                CHECK(r.view.statuses == plus(sentStatuses(9), {"Successful restore"}));
            } else {
                CHECK(outcome == Outcome::Failed);
                CHECK(r.view.statuses ==
                      Lines{"Sending data 1", row.status, "Error - Incomplete restore"});
                CHECK(Bytes(r.line.sent()) == Bytes(uploads(1)));
                CHECK(delays(r.line) == std::vector<int>{5, 5, 2000});
            }
        }
    }
}

TEST_CASE("Full restore: the first line after the command is the answer") {
    struct Row {
        std::string name;
        std::string early;
        std::string late;
        std::string status;
    };
    const std::vector<Row> rows = {
        {"refusal during the upload", "?10\r", "!\r", "Unusual response - Section 1: ?10"},
        {"! during the upload", "!\r", "?10\r", "Sent data 1"},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RestoreRun r;
            r.early[1] = row.early;
            r.answers[1] = row.late;

            r.run();

            REQUIRE(r.view.statuses.size() >= 2);
            CHECK(r.view.statuses[1] == row.status);
        }
    }
}

// The whole set is checked before the first byte goes out: a file missing or unusable
// anywhere in it sends nothing at all, asks nothing, and waits for nothing.
TEST_CASE("Full restore: a set with a file missing sends nothing") {
    struct Row {
        std::string name;
        int missing;
        bool asFolder;
    };
    const std::vector<Row> rows = {
        {"1.KVX missing", 1, false},
        {"6.KVX missing", 6, false},
        {"6.KVX is a folder", 6, true},
        {"9.KVX missing", 9, false},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RestoreRun r;
            REQUIRE(fs::remove(r.file(row.missing)));
            if (row.asFolder)
                REQUIRE(fs::create_directory(r.file(row.missing)));

            CHECK(r.run() == Outcome::NotStarted);

            CHECK(r.view.statuses == Lines{"BackUp Files not found - please check directory"});
            CHECK(r.line.sent().empty());
            CHECK(r.line.sent().empty());
            CHECK(r.view.questions.empty());
            CHECK(r.view.dots.empty());
        }
    }
}

// Asked once the set has passed its check and before anything is sent; Cancel leaves the
// controller and the status line as they were.
TEST_CASE("Full restore: the question before the controller is overwritten") {
    for (const bool ok : {true, false}) {
        CAPTURE(ok);
        RestoreRun r;
        r.view.answerOk = ok;
        std::size_t sentBeforeQuestion = 99;
        r.view.onQuestion = [&] { sentBeforeQuestion = r.line.sent().size(); };

        CHECK(r.run() == (ok ? Outcome::Success : Outcome::Declined));

        CHECK(r.view.questions ==
              Lines{"Restore will overwrite the Korvane's memory with the backup in " +
                    r.folder.string() +
                    ". Press OK to restore or Cancel to keep the Korvane as it is."});
        CHECK(r.view.restoreSources == std::vector<fs::path>{r.folder});
        CHECK(sentBeforeQuestion == 0);
        if (ok) {
            CHECK(Bytes(r.line.sent()) == Bytes(uploads(9)));
            CHECK(r.view.statuses == plus(sentStatuses(9), {"Successful restore"}));
        } else {
            CHECK(r.line.sent().empty());
            CHECK(r.view.statuses.empty());
            CHECK(r.view.dots.empty());
        }
    }
}

TEST_CASE(
    "Full restore: a link in place of a section file is refused, named, before anything "
    "is sent" *
    doctest::description("needs /proc/self/mem to link to (Linux)") *
    doctest::skip(!corechecks::haveProcSelfMem())) {
    RestoreRun r;
    // A link that leaves the folder: it is never followed, whatever it points to.
    fs::remove(r.file(3));
    fs::create_symlink("/proc/self/mem", r.file(3));

    CHECK(r.run() == Outcome::NotStarted);

    // The whole set is looked at before the first command, so the link is found then, and
    // nothing reaches the controller.
    CHECK(Bytes(r.line.sent()) == Bytes(""));
    CHECK(r.view.statuses == Lines{"BackUp Files not found - please check directory - " +
                                   r.file(3).string() + " is a link or not an ordinary file"});
    CHECK(r.view.dots.empty());
}

// The run sends the set of the folder in use when it started, all of it: a folder chosen
// during the run is the next run's.
TEST_CASE("Full restore: a folder chosen during the run applies to the next run") {
    RestoreRun r;
    TempDir other;
    const fs::path second = other.path();
    for (int n = 1; n <= 9; ++n)
        REQUIRE(bytefiles::write(sectionPath(second, n), "other"));
    auto answer = r.line.controller;
    // The user picks another folder while section 2 is being sent.
    r.line.controller = [&](const std::string& sent) {
        if (sent == "#2W")
            r.view.folder = second;
        return answer(sent);
    };

    CHECK(r.run() == Outcome::Success);
    CHECK(Bytes(r.line.sent()) == Bytes(uploads(9)));

    const std::size_t first = r.line.sent().size();
    CHECK(r.run() == Outcome::Success);
    std::string expected;
    for (int n = 1; n <= 9; ++n)
        expected += upload(n, "other");
    CHECK(Bytes(r.line.sent().substr(first)) == Bytes(expected));
}

TEST_CASE("Full restore: stopped by the user") {
    struct Row {
        std::string name;
        ScriptedLine::Op op;
        int count;  // the stop comes right after this many calls of op
        std::string sent;
        Lines statuses;
        int lastSection;
        std::string final;
    };
    const std::vector<Row> rows = {
        // Section 1 takes 1 + 1 + 16 + 1 sends; section 2 then the command, start and "lin".
        {"mid-upload: no end frame",
         ScriptedLine::Op::Send,
         24,
         uploads(1) + "#2W\r\r<\rlin",
         {"Sending data 1", "Sent data 1", "Sending data 2"},
         2,
         "Transfer stopped by user - section 2 is incomplete in the Korvane - switch it off and "
         "on before the next transfer"},
        // Section 1 pauses before its two CR bytes, then closes with the third wait.
        {"during the closing wait",
         ScriptedLine::Op::Delay,
         3,
         uploads(1),
         {"Sending data 1", "Sent data 1"},
         1,
         "Transfer stopped by user"},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RestoreRun r;
            StopAfter line(r.line, row.op, row.count);

            CHECK(r.run(line) == Outcome::Cancelled);

            CHECK(Bytes(r.line.sent()) == Bytes(row.sent));
            CHECK(r.view.statuses == plus(row.statuses, {row.final}));
            CHECK(r.view.dots == dotPairs(row.lastSection));
            CHECK_FILE_CLOSED(r.file(row.lastSection));
        }
    }
}

// A real port that was never opened, as when none was found at start.
TEST_CASE("Full restore: with no port open nothing is asked or sent") {
    RestoreRun r;
    SerialLink link;  // never opened
    PortLine line(link);

    CHECK(r.run(line) == Outcome::NotStarted);

    CHECK(r.view.statuses == Lines{"No Com port open - choose a port in the Com Port menu"});
    CHECK(r.view.questions.empty());
    CHECK(r.view.dots.empty());
}

// The same through the scripted line, which shows that not a byte goes out.
TEST_CASE("Full restore: a line that reports no port gets nothing") {
    RestoreRun r;
    r.line.open = false;

    CHECK(r.run() == Outcome::NotStarted);

    CHECK(r.line.sent().empty());
    CHECK(r.view.statuses == Lines{"No Com port open - choose a port in the Com Port menu"});
    CHECK(r.view.questions.empty());
}

// Section files that no backup can have written, and that would confuse the controller, are
// refused before the first byte goes out, naming the file. Look-alikes are sent as they are.
TEST_CASE("Full restore: section files that cannot be sent safely") {
    struct Row {
        std::string name;
        std::string content;  // of 5.KVX
        std::string why;      // empty: the file is sent
    };
    const std::vector<Row> rows = {
        {"a line ]", "a\r\n]\r\nb\r\n", "it holds a line \"]\""},
        {"a line ?10", "a\r\n?10\r\n", "it holds a line \"?10\""},
        {"a last line ] without its CR", "a\r\n]", "it holds a line \"]\""},
        {"the end frame inside", "a\r>\rb\r\n", "it holds the end frame CR > CR"},
        {"the end frame right after the start frame", ">\r\nb\r\n",
         "it holds the end frame CR > CR"},
        {"a last line ending CR >", "a\r\nb\r>", "it holds the end frame CR > CR"},
        {"look-alikes: ]x, ?100, > between LFs", "]x\r\n?100\r\n\n>\n\r\n", ""},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RestoreRun r;
            REQUIRE(bytefiles::write(r.file(5), row.content));

            const Outcome outcome = r.run();

            if (row.why.empty()) {
                CHECK(outcome == Outcome::Success);
                CHECK(r.line.sent().find("#5W\r\r<\r" + row.content + "\r>\r") !=
                      std::string::npos);
                continue;
            }
            CHECK(outcome == Outcome::NotStarted);
            CHECK(Bytes(r.line.sent()) == Bytes(""));
            CHECK(r.view.statuses == Lines{"Error - " + r.file(5).string() +
                                           " cannot be restored: " + row.why + " - nothing sent"});
        }
    }
}

// The files are read once, before anything is sent: a file replaced while the run goes on
// (here while section 2 is being acknowledged) changes nothing that is sent. The new 6.KVX
// holds what would end the frame and run a command in the controller.
TEST_CASE("Full restore: sends the bytes it checked, whatever happens to the files") {
    RestoreRun r;
    auto answer = r.line.controller;
    r.line.controller = [&](const std::string& sent) {
        if (sent == ">" && r.section == 2) {
            REQUIRE(bytefiles::write(r.file(6), "\r>\r#R 1 1 999\r"));
            fs::remove(r.file(7));
        }
        return answer(sent);
    };

    CHECK(r.run() == Outcome::Success);

    CHECK(Bytes(r.line.sent()) == Bytes(uploads(9)));
    CHECK(r.view.lastStatus() == "Successful restore");
}

// Far more than any backup holds is refused with its own status before anything is read
// further or sent: one file past the bound, or a set past it together. Sparse files, so the
// test writes (almost) nothing to the disk whatever the bound.
TEST_CASE("Full restore: a set larger than any backup is refused, nothing sent") {
    constexpr std::uintmax_t kBound = std::uintmax_t{16} << 20;
    struct Row {
        const char* what;
        std::vector<std::pair<int, std::uintmax_t>> sizes;
    };
    const Row rows[] = {
        {"one file just past the bound", {{5, kBound + 1}}},
        {"nine files past it together",
         {{1, kBound / 9 + 1},
          {2, kBound / 9 + 1},
          {3, kBound / 9 + 1},
          {4, kBound / 9 + 1},
          {5, kBound / 9 + 1},
          {6, kBound / 9 + 1},
          {7, kBound / 9 + 1},
          {8, kBound / 9 + 1},
          {9, kBound / 9 + 1}}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        RestoreRun r;
        for (const auto& [n, size] : row.sizes)
            fs::resize_file(r.file(n), size);

        CHECK(r.run() == Outcome::NotStarted);

        CHECK(r.view.statuses ==
              Lines{"Error - " + r.folder.string() +
                    " holds more than 16 MB, more than any backup - nothing sent"});
        CHECK(r.line.sent().empty());
        CHECK(r.view.questions.empty());
        for (const auto& [n, size] : row.sizes)
            fs::resize_file(r.file(n), 0);
    }
    // Just at the bound together is still a set.
    RestoreRun r;
    for (int n = 1; n <= 9; ++n)
        fs::resize_file(r.file(n), n == 9 ? kBound - 8 * 1000 : 1000);
    r.answers.fill("!\r");
    r.view.answerOk = false;  // declined at the question: all was read and checked
    CHECK(r.run() == Outcome::Declined);
    CHECK(r.line.sent().empty());
}
