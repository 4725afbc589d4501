/*
 * Tests CmdMixLog_Download, which appends a header and then the mix log to a text file. The flow
 * the tests expect is: open the file and write the header, probe with "*3", clear the buffers,
 * send "*4", wait 10 s, and then store every received line with CR LF followed by one final CR LF.
 * Run wires a ScriptedLine whose controller returns probeReply to "*3" and log to "*4", a
 * RecordingView, a Transfer and a MixLogHeader. The header's clock callbacks append to clockReads,
 * so tests can see when and in what order the date and time are read.
 */
#include "ByteFiles.h"
#include "RecordingView.h"
#include "ScriptedLine.h"

#include "MixLog.h"
#include "Texts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

namespace fs = std::filesystem;
using Op = ScriptedLine::Op;
// Lets Outcome be used as a QTest data column.
Q_DECLARE_METATYPE(Outcome)

namespace {

// 59 characters, as headerLines checks.
const std::string kRule = "#=========================================================#";
// The six header lines as written to the file, each ending CR LF, with the default version label
// (Run leaves versionLabel unset) and the fixed clock texts from Run.
const std::string kHeader =
    kRule + "\r\n" + "   Korvane Utility: QT4815 V1.1\r\n" + kRule + "\r\n" +
    "Mix Log created: 31/12/2024  23:59:58\r\n" + "\r\n" +
    "Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), Dry %, Final %, "
    "w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), Dry-mix (s), Wet-1 (s), Wet-2 (s), "
    "Total (s), Alarms-1, Alarms-2, I/P-1, I/P-2, I/P-3, Time, Date\r\n";

// A controller that answers the probe and the request with the given bytes.
struct Run {
    QTemporaryDir dir;
    ScriptedLine line;
    RecordingView view;
    // Members are initialised in declaration order, so line and view must stay above t, which
    // binds to them.
    Transfer t{line, view, Timing::production()};
    std::string probeReply = "OK\r";
    std::string log;
    std::vector<std::string> clockReads;
    MixLogHeader header;

    Run() {
        // Any line other than the two commands gets silence.
        line.controller = [this](const std::string& l) {
            if (l == "*3")
                return probeReply;
            if (l == "*4")
                return log;
            return std::string();
        };
        // Fixed texts make the header predictable; the pushes record every clock read in order.
        header.dateText = [this] {
            clockReads.push_back("date");
            return std::string("31/12/2024");
        };
        header.timeText = [this] {
            clockReads.push_back("time");
            return std::string("23:59:58");
        };
    }
    fs::path file() const { return fs::path(dir.path().toStdString()) / "KorvaneMixLog.txt"; }
    Outcome download() { return CmdMixLog_Download(t, file(), header); }
};

}  // namespace

class TestMixLog : public QObject {
    Q_OBJECT

private slots:
    void headerLines();
    void exchangeAndWaits();
    void edgeCases_data();
    void edgeCases();
    void probeReplyAndWhatFollowsNeverKept();
    void twoDownloadsAppend();
    void emptyName();
    void fileCannotBeOpened_data();
    void fileCannotBeOpened();
    void fileFillsUpDuringLog();
    void stopByUser();
};

void TestMixLog::headerLines() {
    Run run;
    run.header.versionLabel = "V9";
    // The header lines carry no line ends; 23 commas give 24 column names, and the date is read
    // before the time.
    const std::vector<std::string> lines = mixLogHeaderLines(run.header);
    QCOMPARE(lines.size(), std::size_t(6));
    QCOMPARE(lines[0].size(), std::size_t(59));
    QCOMPARE(lines[0], kRule);
    QCOMPARE(lines[1], std::string("   Korvane Utility: V9"));
    QCOMPARE(lines[2], kRule);
    QCOMPARE(lines[3], std::string("Mix Log created: 31/12/2024  23:59:58"));
    QCOMPARE(lines[4], std::string());
    QCOMPARE(std::count(lines[5].begin(), lines[5].end(), ','), 23);
    QCOMPARE(run.clockReads, (std::vector<std::string>{"date", "time"}));
}

// Delay 1000; clear, "*3", drain, 2000; read; 2000; clear, "*4", drain, 10000; reads.
void TestMixLog::exchangeAndWaits() {
    Run run;
    run.log = "L1\r";
    QCOMPARE(run.download(), Outcome::Success);
    QCOMPARE(run.line.sent(), std::string("*3\r*4\r"));

    struct Step {
        Op op;
        int ms;
    };
    const std::vector<Step> expected = {
        {Op::Delay, 1000},  {Op::Clear, 0},    {Op::Send, 0},  {Op::Drain, 0}, {Op::Delay, 2000},
        {Op::Read, 1},      {Op::Delay, 2000}, {Op::Clear, 0}, {Op::Send, 0},  {Op::Drain, 0},
        {Op::Delay, 10000}, {Op::Read, 1},     {Op::Read, 0},
    };
    const auto& e = run.line.events();
    QCOMPARE(e.size(), expected.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        QCOMPARE(e[i].op, expected[i].op);
        if (e[i].op == Op::Delay || e[i].op == Op::Read)
            QCOMPARE(e[i].ms, expected[i].ms);
    }
    // The 10 s gather counts from the moment "*4" has left the port.
    QCOMPARE(e[10].at, e[8].at + 3 * ScriptedLine::kCharUs);
    QCOMPARE(run.view.statuses,
             (std::vector<std::string>{"Reading mix log...please wait...", "Mix log captured"}));
    QVERIFY(run.view.dots.empty());
    // A successful run leaves TransferFailed false.
    QVERIFY(!run.t.state.TransferFailed);
}

void TestMixLog::edgeCases_data() {
    QTest::addColumn<QByteArray>("probeReply");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Outcome>("outcome");

    const QString captured = QString::fromLatin1(texts::kMixLogCaptured);
    // Rows: a probe reply counts only with its CR, and a lone CR is enough; silence after "*4"
    // still succeeds, with just the closing CR LF; a last line without CR is still stored; LF
    // bytes are dropped; empty lines, NUL and 0xFF are kept. The explicit lengths keep the
    // embedded NUL in the byte arrays.
    QTest::newRow("silent after *3")
        << QByteArray() << QByteArray("never\r") << QByteArray()
        << QString::fromLatin1(texts::kNoResponseFromKorvane) << Outcome::Failed;
    QTest::newRow("*3 answered without its CR")
        << QByteArray("OK") << QByteArray("never\r") << QByteArray()
        << QString::fromLatin1(texts::kNoResponseFromKorvane) << Outcome::Failed;
    QTest::newRow("a lone CR answers *3")
        << QByteArray("\r") << QByteArray() << QByteArray("\r\n") << captured << Outcome::Success;
    QTest::newRow("nothing after *4")
        << QByteArray("OK\r") << QByteArray() << QByteArray("\r\n") << captured << Outcome::Success;
    QTest::newRow("N lines then silence")
        << QByteArray("OK\r") << QByteArray("a,1\rb,2\rc,3\r")
        << QByteArray("a,1\r\nb,2\r\nc,3\r\n\r\n") << captured << Outcome::Success;
    QTest::newRow("last line without CR")
        << QByteArray("OK\r") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n") << captured
        << Outcome::Success;
    QTest::newRow("LF never reaches the file")
        << QByteArray("OK\r\n") << QByteArray("\na\r\nb\n2\r\n") << QByteArray("a\r\nb2\r\n\r\n")
        << captured << Outcome::Success;
    QTest::newRow("empty lines and odd bytes kept")
        << QByteArray("OK\r") << QByteArray("\r\x01\xFF\0z\r", 6)
        << QByteArray("\r\n\x01\xFF\0z\r\n\r\n", 10) << captured << Outcome::Success;
}

void TestMixLog::edgeCases() {
    QFETCH(QByteArray, probeReply);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, added);
    QFETCH(QString, status);
    QFETCH(Outcome, outcome);

    Run run;
    run.probeReply = probeReply.toStdString();
    run.log = log.toStdString();
    QCOMPARE(run.download(), outcome);
    QCOMPARE(QByteArray::fromStdString(bytefiles::read(run.file())),
             QByteArray::fromStdString(kHeader) + added);
    QCOMPARE(QString::fromLatin1(run.view.lastStatus()), status);
    // TransferFailed is set exactly when the outcome is not Success.
    QCOMPARE(run.t.state.TransferFailed, outcome != Outcome::Success);
    if (outcome == Outcome::Failed)
        QCOMPARE(run.line.sent(), std::string("*3\r"));
    // The file is closed once the download returns, whatever the outcome.
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

// The probe's answer, a second line right behind it and bytes that arrive during the 2 s
// before "*4" are all thrown away with the buffers; only the log after "*4" is kept.
void TestMixLog::probeReplyAndWhatFollowsNeverKept() {
    Run run;
    run.probeReply = "PROBE\rJUNK\r";
    run.log = "LOG\r";
    run.line.controller = [&run](const std::string& l) {
        if (l == "*3")
            run.line.arriveAt(run.line.now() + 3'000'000, "LATE\r");
        if (l == "*3")
            return run.probeReply;
        if (l == "*4")
            return run.log;
        return std::string();
    };
    QCOMPARE(run.download(), Outcome::Success);
    QCOMPARE(bytefiles::read(run.file()), kHeader + "LOG\r\n\r\n");
}

void TestMixLog::twoDownloadsAppend() {
    Run run;
    QVERIFY(bytefiles::write(run.file(), "earlier\r\n"));
    run.log = "first\r";
    QCOMPARE(run.download(), Outcome::Success);
    run.log = "second\r";
    QCOMPARE(run.download(), Outcome::Success);
    // The file is opened for appending: the earlier text is kept, and each download adds its own
    // header and closing blank line.
    QCOMPARE(bytefiles::read(run.file()),
             "earlier\r\n" + kHeader + "first\r\n\r\n" + kHeader + "second\r\n\r\n");
}

void TestMixLog::emptyName() {
    Run run;
    // An empty path is rejected before anything is sent and before the clock is read.
    QCOMPARE(CmdMixLog_Download(run.t, fs::path(), run.header), Outcome::NotStarted);
    QCOMPARE(run.view.statuses, std::vector<std::string>{"Invalid filename - download aborted"});
    QVERIFY(run.line.events().empty());
    QVERIFY(run.clockReads.empty());
}

void TestMixLog::fileCannotBeOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder missing") << "no folder";
    QTest::newRow("name is a folder") << "folder";
    QTest::newRow("disk takes no bytes") << "full";
}

// Better to say so before the controller is asked than to claim "Mix log captured" with
// nothing saved.
void TestMixLog::fileCannotBeOpened() {
    QFETCH(QString, kind);
    Run run;
    fs::path file = run.file();
    if (kind == "no folder")
        file = fs::path(run.dir.path().toStdString()) / "gone" / "log.txt";
    if (kind == "folder")
        fs::create_directory(file);
    if (kind == "full") {
        if (!fs::exists("/dev/full"))
            QSKIP("needs /dev/full");
        // The link opens, but writing the header fails, so the failure shows up before "*3".
        fs::create_symlink("/dev/full", file);
    }
    // NotStarted still sets TransferFailed, and no line event happens at all.
    QCOMPARE(CmdMixLog_Download(run.t, file, run.header), Outcome::NotStarted);
    QCOMPARE(run.view.statuses, std::vector<std::string>{"Error - cannot write mix log file"});
    QVERIFY(run.line.events().empty());
    QVERIFY(run.t.state.TransferFailed);
}

// The disk fills in the middle of the log: the run ends as failed, not "Mix log captured".
void TestMixLog::fileFillsUpDuringLog() {
#ifdef _WIN32
    QSKIP("needs a file size limit (POSIX)");
#else
    Run run;
    for (int i = 0; i < 50; ++i)
        run.log += "batch line " + std::to_string(i) + ", 0.45, 120\r";
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 1000 bytes hold the header and part of the fifty log lines, so the limit is reached in the
    // middle of the log.
    small.rlim_cur = 1000;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const Outcome outcome = run.download();
    // The limit and the signal handler are restored before any check, so a failed check cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(outcome, Outcome::Failed);
    QCOMPARE(run.view.lastStatus(), std::string("Error - cannot write mix log file"));
    QVERIFY(run.t.state.TransferFailed);
    // The file ends exactly at the limit: the bytes written before the failing write are kept.
    QCOMPARE(fs::file_size(run.file()), std::uintmax_t(1000));
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
#endif
}

void TestMixLog::stopByUser() {
    Run run;
    run.log = "a\rb\r";
    run.line.controller = [&run](const std::string& l) {
        // The stop is raised while "*4" is handled, so it is seen once the log reply is under way.
        if (l == "*4")
            run.line.stop = true;
        // Any line other than "*3" is answered with the log.
        return l == "*3" ? run.probeReply : run.log;
    };
    QCOMPARE(run.download(), Outcome::Cancelled);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kStopped));
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
    // Nothing is read once the stop is seen, beyond the line already in hand.
    QCOMPARE(run.line.eventsOf(Op::Read).size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestMixLog)
#include "tst_mixlog.moc"
