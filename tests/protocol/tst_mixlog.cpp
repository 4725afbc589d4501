#include "protocol/PortLine.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include "port/SerialLink.h"
#include "protocol/MixLog.h"
#include "report/Texts.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

namespace fs = std::filesystem;
using Op = ScriptedLine::Op;

namespace {

const std::string kRule = "#=========================================================#";
const std::string kHeader =
    kRule + "\r\n" + "   Korvane Utility: QT4815 V1.1\r\n" + kRule + "\r\n" +
    "Mix Log created: 31/12/2024  23:59:58\r\n" + "\r\n" +
    "Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), Dry %, Final %, "
    "w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), Dry-mix (s), Wet-1 (s), Wet-2 (s), "
    "Total (s), Alarms-1, Alarms-2, I/P-1, I/P-2, I/P-3, Time, Date\r\n";

// A controller that answers the probe and the request with the given bytes.
struct Run {
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    Transfer t{line, view, Timing::production()};
    std::string probeReply = "OK\r";
    std::string log;
    std::vector<std::string> clockReads;
    MixLogHeader header;

    Run() {
        line.controller = [this](const std::string& l) {
            if (l == "*3")
                return probeReply;
            if (l == "*4")
                return log;
            return std::string();
        };
        header.dateText = [this] {
            clockReads.push_back("date");
            return std::string("31/12/2024");
        };
        header.timeText = [this] {
            clockReads.push_back("time");
            return std::string("23:59:58");
        };
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    fs::path file() const { return dir.path() / "KorvaneMixLog.txt"; }
    Outcome download() { return downloadMixLog(t, file(), header); }
};

// The file name cannot be opened for appending: nothing is asked of the controller, and the
// status says so rather than "Mix log captured" with nothing saved.
void checkNotOpened(Run& run, const fs::path& file) {
    CHECK(downloadMixLog(run.t, file, run.header) == Outcome::NotStarted);
    CHECK(run.view.statuses == std::vector<std::string>{"Error - cannot write mix log file"});
    CHECK(run.line.sent().empty());
    CHECK_FALSE(run.view.endedWell());
}

}  // namespace

TEST_CASE("Mix log: the header lines") {
    Run run;
    run.header.versionLabel = "V9";
    const std::vector<std::string> lines = mixLogHeaderLines(run.header);
    REQUIRE(lines.size() == std::size_t(6));
    CHECK(lines[0].size() == std::size_t(59));
    CHECK(lines[0] == kRule);
    CHECK(lines[1] == std::string("   Korvane Utility: V9"));
    CHECK(lines[2] == kRule);
    CHECK(lines[3] == std::string("Mix Log created: 31/12/2024  23:59:58"));
    CHECK(lines[4] == std::string());
    CHECK(std::count(lines[5].begin(), lines[5].end(), ',') == 23);
    CHECK(run.clockReads == std::vector<std::string>{"date", "time"});
}

// Delay 1000; clear, "*3", drain, 2000; read; 2000; clear, "*4", drain, 10000; reads.
TEST_CASE("Mix log: the exchange and its waits") {
    Run run;
    run.log = "L1\r";
    CHECK(run.download() == Outcome::Success);
    CHECK(Bytes(run.line.sent()) == Bytes("*3\r*4\r"));

    struct Step {
        Op op;
        int ms;
    };
    const std::vector<Step> expected = {
        {Op::Quiet, 250},  {Op::Delay, 1000},  {Op::Clear, 0},    {Op::Send, 0},  {Op::Drain, 0},
        {Op::Delay, 2000}, {Op::Read, 1},      {Op::Delay, 2000}, {Op::Clear, 0}, {Op::Send, 0},
        {Op::Drain, 0},    {Op::Delay, 10000}, {Op::Read, 1},     {Op::Read, 0},
    };
    const auto& e = run.line.events();
    REQUIRE(e.size() == expected.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        CAPTURE(i);
        CHECK(e[i].op == expected[i].op);
        if (e[i].op == Op::Delay || e[i].op == Op::Read || e[i].op == Op::Quiet)
            CHECK(e[i].ms == expected[i].ms);
    }
    // The 10 s gather counts from the moment "*4" has left the port.
    CHECK(e[11].at == e[9].at + 3 * ScriptedLine::kCharUs);
    CHECK(run.view.statuses ==
          std::vector<std::string>{"Reading mix log...please wait...", "Mix log captured"});
    CHECK(run.view.dots.empty());
    CHECK(run.view.endedWell());
}

TEST_CASE("Mix log: edge cases of the probe and the log") {
    struct Row {
        std::string name;
        std::string probeReply;
        std::string log;
        std::string added;
        std::string status;
        Outcome outcome;
    };
    const std::string captured(texts::kMixLogCaptured);
    const std::string noResponse(texts::kNoResponseFromKorvane);
    const std::vector<Row> rows = {
        {"silent after *3", "", "never\r", "", noResponse, Outcome::Failed},
        {"*3 answered without its CR", "OK", "never\r", "", noResponse, Outcome::Failed},
        {"a lone CR answers *3", "\r", "", "\r\n", captured, Outcome::Success},
        {"nothing after *4", "OK\r", "", "\r\n", captured, Outcome::Success},
        {"N lines then silence", "OK\r", "a,1\rb,2\rc,3\r", "a,1\r\nb,2\r\nc,3\r\n\r\n", captured,
         Outcome::Success},
        {"last line without CR", "OK\r", "a\rb", "a\r\nb\r\n", captured, Outcome::Success},
        {"LF never reaches the file", "OK\r\n", "\na\r\nb\n2\r\n", "a\r\nb2\r\n\r\n", captured,
         Outcome::Success},
        {"empty lines and odd bytes kept", "OK\r", std::string("\r\x01\xFF\0z\r", 6),
         std::string("\r\n\x01\xFF\0z\r\n\r\n", 10), captured, Outcome::Success},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            Run run;
            run.probeReply = row.probeReply;
            run.log = row.log;
            CHECK(run.download() == row.outcome);
            // A controller that never answered the probe leaves no header behind.
            const std::string written = row.outcome == Outcome::Failed ? "" : kHeader + row.added;
            CHECK(Bytes(bytefiles::read(run.file())) == Bytes(written));
            CHECK(run.view.lastStatus() == row.status);
            CHECK(run.view.endedWell() == (row.outcome == Outcome::Success));
            if (row.outcome == Outcome::Failed)
                CHECK(Bytes(run.line.sent()) == Bytes("*3\r"));
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

// A line that never ends (or more bytes than the link holds) is no silence: the log is cut
// there, and the run fails with what came kept in the file.
TEST_CASE("Mix log: a line past the link's limit fails the download") {
    Run run;
    run.line.lineLimit = 8;
    run.log = "a,1\r0123456789abc\rc,3\r";
    CHECK(run.download() == Outcome::Failed);
    CHECK(run.view.lastStatus() == std::string(texts::kNoResponseFromKorvane));
    CHECK_FALSE(run.view.endedWell());
    CHECK(Bytes(bytefiles::read(run.file())) == Bytes(kHeader + "a,1\r\n012345678\r\n"));
    CHECK_FILE_CLOSED(run.file());
}

// The probe's answer, a second line right behind it and bytes that arrive during the 2 s
// before "*4" are all thrown away with the buffers; only the log after "*4" is kept.
TEST_CASE("Mix log: the probe's reply and what follows it are never kept") {
    Run run;
    run.probeReply = "PROBE\rJUNK\r";
    run.log = "LOG\r";
    run.line.controller = [&run](const std::string& l) {
        if (l == "*3")
            run.line.arriveAt(run.line.nowUs() + 3'000'000, "LATE\r");
        if (l == "*3")
            return run.probeReply;
        if (l == "*4")
            return run.log;
        return std::string();
    };
    CHECK(run.download() == Outcome::Success);
    CHECK(Bytes(bytefiles::read(run.file())) == Bytes(kHeader + "LOG\r\n\r\n"));
}

TEST_CASE("Mix log: two downloads append to the file") {
    Run run;
    REQUIRE(bytefiles::write(run.file(), "earlier\r\n"));
    run.log = "first\r";
    CHECK(run.download() == Outcome::Success);
    run.log = "second\r";
    CHECK(run.download() == Outcome::Success);
    CHECK(Bytes(bytefiles::read(run.file())) ==
          Bytes("earlier\r\n" + kHeader + "first\r\n\r\n" + kHeader + "second\r\n\r\n"));
}

TEST_CASE("Mix log: no file name") {
    Run run;
    CHECK(downloadMixLog(run.t, fs::path(), run.header) == Outcome::NotStarted);
    CHECK(run.view.statuses == std::vector<std::string>{"Invalid filename - download aborted"});
    CHECK(run.line.sent().empty());
    CHECK(run.clockReads.empty());
}

// Better to say so before the controller is asked than to claim "Mix log captured" with
// nothing saved.
TEST_CASE("Mix log: a file that cannot be opened") {
    SUBCASE("folder missing") {
        Run run;
        checkNotOpened(run, run.dir.path() / "gone" / "log.txt");
    }
    SUBCASE("name is a folder") {
        Run run;
        REQUIRE(fs::create_directory(run.file()));
        checkNotOpened(run, run.file());
    }
}

// The header waits for the probe's answer, so a disk that takes no bytes shows there: the log
// is never asked for, and the run fails with the file's error.
TEST_CASE("Mix log: a file on a disk that takes no bytes fails before the log is asked for" *
          doctest::description("needs /dev/full, a file every write to fails (Linux)") *
          doctest::skip(!corechecks::haveDevFull())) {
    Run run;
    fs::create_symlink("/dev/full", run.file());
    CHECK(run.download() == Outcome::Failed);
    CHECK(run.view.lastStatus() == std::string("Error - cannot write mix log file"));
    CHECK(Bytes(run.line.sent()) == Bytes("*3\r"));
    CHECK_FALSE(run.view.endedWell());
}

// A download that gets no answer, or is stopped before one, leaves a log file byte for byte as
// it was: no header announces a log that never came. One stopped after the answer keeps it.
TEST_CASE("Mix log: no header without the controller's answer") {
    struct Row {
        std::string name;
        std::string probeReply;
        std::string stopAt;  // the command at which the user presses Stop; empty: none
        Outcome outcome;
        bool headerKept;
    };
    const std::vector<Row> rows = {
        {"silent controller", "", "", Outcome::Failed, false},
        {"stopped while the probe waits", "OK\r", "*3", Outcome::Cancelled, false},
        {"stopped after the answer", "OK\r", "*4", Outcome::Cancelled, true},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            Run run;
            const std::string earlier = "earlier\r\n";
            REQUIRE(bytefiles::write(run.file(), earlier));
            run.probeReply = row.probeReply;
            run.line.controller = [&run, &row](const std::string& l) {
                if (l == row.stopAt)
                    run.line.stop = true;
                return l == "*3" ? run.probeReply : std::string("a\r");
            };
            CHECK(run.download() == row.outcome);
            const std::string bytes = bytefiles::read(run.file());
            if (row.headerKept)
                CHECK(Bytes(bytes.substr(0, earlier.size() + kHeader.size())) ==
                      Bytes(earlier + kHeader));
            else
                CHECK(Bytes(bytes) == Bytes(earlier));
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

// The disk fills in the middle of the log: the run ends as failed, not "Mix log captured".
#ifdef _WIN32
constexpr bool kNoFileSizeLimit = true;
#else
constexpr bool kNoFileSizeLimit = false;
#endif
TEST_CASE("Mix log: the file fills up during the log" *
          doctest::description("needs a file size limit (setrlimit, POSIX)") *
          doctest::skip(kNoFileSizeLimit)) {
#ifndef _WIN32
    Run run;
    for (int i = 0; i < 50; ++i)
        run.log += "batch line " + std::to_string(i) + ", 0.45, 120\r";
    rlimit old{};
    REQUIRE(getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    REQUIRE(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const Outcome outcome = run.download();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    CHECK(outcome == Outcome::Failed);
    CHECK(run.view.lastStatus() == std::string("Error - cannot write mix log file"));
    CHECK_FALSE(run.view.endedWell());
    CHECK(fs::file_size(run.file()) == std::uintmax_t(1000));
    CHECK_FILE_CLOSED(run.file());
#endif
}

TEST_CASE("Mix log: stopped by the user") {
    Run run;
    run.log = "a\rb\r";
    run.line.controller = [&run](const std::string& l) {
        if (l == "*4")
            run.line.stop = true;
        return l == "*3" ? run.probeReply : run.log;
    };
    CHECK(run.download() == Outcome::Cancelled);
    CHECK(run.view.lastStatus() == std::string(texts::kStopped));
    CHECK_FILE_CLOSED(run.file());
    // Nothing is read once the stop is seen, beyond the line already in hand.
    CHECK(run.line.eventsOf(Op::Read).size() == std::size_t(2));
}

// With no port open the file is not created nor touched (its header would announce a log
// that never came), the clock is not read and nothing is sent.
TEST_CASE("Mix log: with no port open no file is touched") {
    SUBCASE("a real port never opened, no file yet") {
        Run run;
        SerialLink link;
        PortLine line(link);
        Transfer t{line, run.view, Timing::production()};
        t.folder = run.view.folder;
        CHECK(downloadMixLog(t, run.file(), run.header) == Outcome::NotStarted);
        CHECK(run.view.statuses ==
              std::vector<std::string>{"No Com port open - choose a port in the Com Port menu"});
        CHECK_FALSE(fs::exists(run.file()));
        CHECK(run.clockReads.empty());
    }
    SUBCASE("a line that reports no port, an earlier log there") {
        Run run;
        REQUIRE(bytefiles::write(run.file(), "earlier\r\n"));
        run.line.open = false;
        CHECK(run.download() == Outcome::NotStarted);
        CHECK(run.view.statuses ==
              std::vector<std::string>{"No Com port open - choose a port in the Com Port menu"});
        CHECK(run.line.sent().empty());
        CHECK(Bytes(bytefiles::read(run.file())) == Bytes("earlier\r\n"));
        CHECK(run.clockReads.empty());
    }
}
