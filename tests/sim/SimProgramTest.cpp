// korvane-sim as the utility meets it: a serial device on a pseudo-terminal.

#include "tests/sim/RawPort.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <termios.h>

namespace {

// The mix log as *4 sends it: the file's lines, each ended CR LF.
QByteArray mixLogAnswer(const QString& stateDir) {
    // Only the last LF is chopped before the replace, so every line ends in exactly one CR LF:
    // "a\nb\n" becomes "a\r\nb\r\n".
    QByteArray text = readWholeFile(stateDir + "/mixlog.txt");
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return text.replace("\n", "\r\n") + "\r\n";
}

// One parsed line of a --trace file: its time in microseconds, the direction letter R, S or L, and
// the byte; an unparsable line becomes time -1 with direction '?'.
struct TraceLine {
    qint64 micros;
    char direction;
    char byte;
};

QList<TraceLine> readTrace(const QString& path) {
    QList<TraceLine> lines;
    // A line must be a decimal time, one of R, S or L, and exactly two uppercase hex digits;
    // lowercase hex or extra spaces do not match.
    const QRegularExpression pattern(QStringLiteral("^(\\d+) ([RSL]) ([0-9A-F]{2})$"));
    for (const QByteArray& line : readWholeFile(path).split('\n')) {
        const auto match = pattern.match(QString::fromLatin1(line));
        if (match.hasMatch()) {
            // The third capture is parsed as base 16 and narrowed to char, so "FF" is stored as
            // the char whose bits are 0xFF.
            lines.append({match.captured(1).toLongLong(), match.captured(2).at(0).toLatin1(),
                          static_cast<char>(match.captured(3).toInt(nullptr, 16))});
        } else if (!line.isEmpty()) {
            lines.append({-1, '?', 0});  // shows up as a mismatch below
        }
    }
    return lines;
}

// Gathers the bytes of one direction in trace order; asking for '?' collects the zero bytes of
// unparsed lines, so any result there reveals a malformed line.
QByteArray bytesOf(const QList<TraceLine>& trace, char direction) {
    QByteArray bytes;
    for (const TraceLine& line : trace) {
        if (line.direction == direction) {
            bytes += line.byte;
        }
    }
    return bytes;
}

}  // namespace

class SimProgramTest : public QObject {
    Q_OBJECT

private slots:
    void readSectionAndParameters();
    void sendsAtLinePace();
    void countsLostBytes();
    void thinksBeforeAnswering();
    void busyAfterReplyIgnoresCommands();
    void portReopenedAndFlushed();
    void link_data();
    void link();
    void stopRemovesTempState_data();
    void stopRemovesTempState();
    void stopKeepsGivenState();
    void arguments_data();
    void arguments();
};

// #3R reads section 3 back as a heading, a byte count and bracketed lines; #R with three numbers
// writes a parameter and gets "00\r", with two numbers it reads one back ended CR LF.
void SimProgramTest::readSectionAndParameters() {
    StateFixture fixture;
    SimProcess sim;
    QVERIFY(sim.start({"--state", fixture.path()}));
    RawPort port;
    QVERIFY(port.open(sim.device()));

    const QByteArray section = "Section 3\r\n20 bytes\r\n[\r\nLine one\r\nLine two\r\n]\r\n";
    QVERIFY(port.write("#3R\r"));
    QCOMPARE(port.readCount(section.size(), 10000), section);

    QVERIFY(port.write("#R 12 3 8.5\r"));
    QCOMPARE(port.readCount(3, 5000), QByteArray("00\r"));
    // Parameter numbers count from the first value after the recipe number: in
    // "12\t100.5\t45\t8.5…" parameter 3 is the 8.5 just written.
    QCOMPARE(fixture.recipeLine(12), QByteArray("12\t100.5\t45\t8.5\t1500\t0.45\t2\tX"));
    QVERIFY(port.write("#R 12 3\r"));
    QCOMPARE(port.readCount(5, 5000), QByteArray("8.5\r\n"));
    // Recipe 12 holds seven values, so parameter 8 is past its end and is answered "?12\r".
    QVERIFY(port.write("#R 12 8\r"));
    QCOMPARE(port.readCount(4, 5000), QByteArray("?12\r"));

    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);
}

// 9600 baud 8N1 is 960 bytes a second; measured on the simulator's own trace
// so the test's scheduling does not enter into it.
void SimProgramTest::sendsAtLinePace() {
    // The state folder does not exist yet, so the simulator fills it with samples, here a mix log
    // of about 2400 bytes; mixLogAnswer can read that file only after start has returned.
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    const QString trace = dir.filePath("trace.txt");
    SimProcess sim;
    QVERIFY(sim.start({"--state", state, "--mixlog-bytes", "2400", "--trace", trace}));
    RawPort port;
    QVERIFY(port.open(sim.device()));

    const QByteArray expected = mixLogAnswer(state);
    QVERIFY(expected.size() >= 2000);
    QVERIFY(port.write("*4\r"));
    QCOMPARE(port.readCount(expected.size(), 15000), expected);
    QVERIFY(sim.stop());

    const QList<TraceLine> lines = readTrace(trace);
    QCOMPARE(bytesOf(lines, 'R'), QByteArray("*4\r"));
    QCOMPARE(bytesOf(lines, 'S'), expected);
    // The port is read all the way through, so no L lines are expected.
    QCOMPARE(bytesOf(lines, 'L'), QByteArray());
    // '?' gathers lines readTrace could not parse, so this fails on any malformed trace line.
    QCOMPARE(bytesOf(lines, '?'), QByteArray());
    QList<qint64> sentAt;
    for (const TraceLine& line : lines) {
        if (line.direction == 'S') {
            sentAt.append(line.micros);
        }
    }
    // The rate counts the gaps between sent bytes, not the bytes: N timestamps span N-1 byte
    // times. For example, 2001 bytes sent over 2.084 s give 2000 / 2.084 ≈ 960 per second, inside
    // the 864 to 1056 window.
    const double seconds = (sentAt.last() - sentAt.first()) / 1e6;
    const double rate = (sentAt.size() - 1) / seconds;
    QVERIFY2(rate > 960 * 0.9 && rate < 960 * 1.1, qPrintable(QString::number(rate)));
}

// --answer-delay: the first byte of each answer leaves no sooner than the think time after
// the command's CR came in, on the simulator's own trace.
void SimProgramTest::thinksBeforeAnswering() {
    StateFixture fixture;
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    SimProcess sim;
    QVERIFY(sim.start({"--state", fixture.path(), "--answer-delay", "300", "--trace", trace}));
    RawPort port;
    QVERIFY(port.open(sim.device()));
    for (int i = 0; i < 2; ++i) {
        QVERIFY(port.write("#R 12 1\r"));
        QCOMPARE(port.readCount(7, 5000), QByteArray("100.5\r\n"));
    }
    QVERIFY(sim.stop());

    const QList<TraceLine> lines = readTrace(trace);
    QList<qint64> waits;
    // crAt holds the time of the latest received CR and is cleared at the first sent byte after
    // it, so each answer yields one wait, measured to its first byte only.
    qint64 crAt = -1;
    for (const TraceLine& line : lines) {
        if (line.direction == 'R' && line.byte == '\r')
            crAt = line.micros;
        if (line.direction == 'S' && crAt >= 0) {
            waits << line.micros - crAt;
            crAt = -1;
        }
    }
    // Two commands were sent, so exactly two waits must turn up; any fewer means an answer was
    // missing from the trace.
    QCOMPARE(waits.size(), 2);
    for (const qint64 us : waits)
        QVERIFY2(us >= 300000, qPrintable(QString::number(us)));
}

// --busy-after-reply: a command right after an answer is ignored whole; one after the quiet
// time is answered.
void SimProgramTest::busyAfterReplyIgnoresCommands() {
    StateFixture fixture;
    SimProcess sim;
    QVERIFY(sim.start({"--state", fixture.path(), "--fast", "--busy-after-reply", "300"}));
    RawPort port;
    QVERIFY(port.open(sim.device()));
    QVERIFY(port.write("#R 12 1\r"));
    QCOMPARE(port.readCount(7, 5000), QByteArray("100.5\r\n"));
    QVERIFY(port.write("#R 12 1\r"));
    // A 150 ms read that returns nothing shows the second command fell inside the 300 ms quiet
    // time and was dropped.
    QCOMPARE(port.readCount(1, 150), QByteArray());
    // Sleeping 400 ms outlasts the 300 ms busy time counted from the first answer, so the third
    // command must be answered in full.
    QThread::msleep(400);
    QVERIFY(port.write("#R 12 1\r"));
    QCOMPARE(port.readCount(7, 5000), QByteArray("100.5\r\n"));
    QVERIFY(sim.stop());
}

// Nobody reads the port: what the pseudo-terminal cannot hold is lost, and
// every byte of the answer is either sent or counted lost.
void SimProgramTest::countsLostBytes() {
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    const QString report = dir.filePath("report.txt");
    SimProcess sim;
    QVERIFY(
        sim.start({"--fast", "--state", state, "--mixlog-bytes", "300000", "--report", report}));
    const qint64 answerSize = mixLogAnswer(state).size();
    RawPort port;
    QVERIFY(port.open(sim.device()));
    QVERIFY(port.write("*4\r"));

    // Polls the report every 50 ms for up to 30 s until sent plus lost covers the whole answer; a
    // total missing from the report reads -1, which keeps the sum short.
    QDeadlineTimer deadline(30000);
    SimReport totals;
    while (!deadline.hasExpired()) {
        totals = readSimReport(report);
        if (totals.sent + totals.lost >= answerSize) {
            break;
        }
        QThread::msleep(50);
    }
    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);

    totals = readSimReport(report);
    // Received is 3: the three bytes of "*4\r".
    QCOMPARE(totals.received, 3);
    QVERIFY(totals.sent > 0);
    QVERIFY(totals.lost > 0);
    QCOMPARE(totals.sent + totals.lost, answerSize);

    const QString errors = QString::fromLocal8Bit(sim.standardError());
    QVERIFY2(
        errors.contains(QStringLiteral("korvane-sim: lost %1 bytes in all\n").arg(totals.lost)),
        qPrintable(errors));
    // The "lost N bytes" lines on standard error must add up to the report's lost total;
    // MultilineOption lets ^ and $ match each line, and the closing "in all" line does not fit
    // this pattern.
    qint64 inRuns = 0;
    const QRegularExpression run(QStringLiteral("^korvane-sim: lost (\\d+) bytes$"),
                                 QRegularExpression::MultilineOption);
    for (auto it = run.globalMatch(errors); it.hasNext();) {
        inRuns += it.next().captured(1).toLongLong();
    }
    QCOMPARE(inRuns, totals.lost);
}

// The utility closes and reopens the port and flushes it; the line stays up.
void SimProgramTest::portReopenedAndFlushed() {
    StateFixture fixture;
    QTemporaryDir dir;
    const QString report = dir.filePath("report.txt");
    SimProcess sim;
    QVERIFY(sim.start({"--fast", "--state", fixture.path(), "--report", report}));
    const QByteArray probe = "Korvane mix log ready\r\n";
    {
        RawPort port;
        QVERIFY(port.open(sim.device()));
        QVERIFY(port.write("*3\r"));
        QCOMPARE(port.readCount(probe.size(), 5000), probe);
        QVERIFY(port.write("*4\r"));  // closed before the answer is read
    }
    // The answer went out while the port was closed; the flush below must drop it.
    const qint64 sentBefore = probe.size() + mixLogAnswer(fixture.path()).size();
    QDeadlineTimer deadline(10000);
    while (readSimReport(report).sent < sentBefore && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    QCOMPARE(readSimReport(report).sent, sentBefore);

    for (const char* command : {"#R 1 1\r", "#R 1 2\r"}) {
        RawPort port;
        QVERIFY(port.open(sim.device()));
        // TCIOFLUSH discards both directions at this end, so no leftover of the earlier answer can
        // be mistaken for the reply.
        QVERIFY(tcflush(port.fd(), TCIOFLUSH) == 0);
        QVERIFY(port.write(command));
        // The fixture's recipe 1 must have 10 and 20 as its first two values.
        const QByteArray answer = command == QByteArray("#R 1 1\r") ? "10\r\n" : "20\r\n";
        QCOMPARE(port.readCount(answer.size(), 5000), answer);
    }
    QVERIFY(sim.isRunning());
    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);
}

void SimProgramTest::link_data() {
    QTest::addColumn<bool>("staleLink");
    QTest::newRow("new link") << false;
    QTest::newRow("stale link from a killed run") << true;
}

void SimProgramTest::link() {
    QFETCH(bool, staleLink);
    QTemporaryDir dir;
    const QString linkPath = dir.filePath("ttyKORVANE");
    if (staleLink) {
        // A dangling symlink already stands at the path, pointing at a file that does not exist;
        // the simulator must replace it with its own link.
        QVERIFY(QFile::link(dir.filePath("gone"), linkPath));
    }
    SimProcess sim;
    QVERIFY(sim.start({"--fast", "--link", linkPath}));
    const QFileInfo info(linkPath);
    QVERIFY(info.isSymLink());
    // The link must point at exactly the device path the simulator printed.
    QCOMPARE(info.symLinkTarget(), sim.device());

    RawPort port;
    QVERIFY(port.open(linkPath));
    QVERIFY(port.write("*3\r"));
    QCOMPARE(port.readCount(23, 5000), QByteArray("Korvane mix log ready\r\n"));
    port.close();

    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);
    // Both checks are needed: exists follows the link and is false for a dangling one, while
    // isSymLink catches a link left behind.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
    QVERIFY(!QFileInfo::exists(linkPath));
}

void SimProgramTest::stopRemovesTempState_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void SimProgramTest::stopRemovesTempState() {
    QFETCH(int, signal);
    QTemporaryDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With TMPDIR aimed at a private directory, the test sees exactly what the simulator creates
    // when no --state is given.
    environment.insert("TMPDIR", tmp.path());
    SimProcess sim;
    sim.setEnvironment(environment);
    QVERIFY(sim.start({"--fast"}));

    const QStringList made = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    QVERIFY(made.first().startsWith("korvane-sim-"));
    // 11 files: nine sections, recipes.tsv and mixlog.txt, the same set a fresh folder gets in
    // SimStateTest.
    QCOMPARE(QDir(tmp.filePath(made.first())).entryList(QDir::Files).size(), 11);

    QVERIFY(sim.stop(signal));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // Either signal must leave the temporary directory empty, with a normal exit and code 0.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(sim.standardError().contains("korvane-sim: lost 0 bytes in all\n"));
}

void SimProgramTest::stopKeepsGivenState() {
    StateFixture fixture;
    SimProcess sim;
    QVERIFY(sim.start({"--fast", "--state", fixture.path()}));
    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);
    // A folder given with --state stays in place after stop, still holding all 11 files and the
    // fixture's recipes unchanged.
    QCOMPARE(fixture.snapshot().size(), 11);
    QCOMPARE(fixture.file("recipes.tsv"), StateFixture::recipesText());
}

void SimProgramTest::arguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Every malformed command line must exit with 2, including values out of range or with
    // trailing text; only --help exits 0.
    QTest::newRow("unknown flag") << QStringList{"--bogus"} << 2;
    QTest::newRow("unknown flag after good ones")
        << QStringList{"--fast", "--seed", "3", "-x"} << 2;
    QTest::newRow("word") << QStringList{"extra"} << 2;
    QTest::newRow("missing value") << QStringList{"--seed"} << 2;
    QTest::newRow("not a number") << QStringList{"--seed", "x"} << 2;
    QTest::newRow("signed number") << QStringList{"--silent-after", "-1"} << 2;
    QTest::newRow("trailing junk") << QStringList{"--mixlog-bytes=20k"} << 2;
    QTest::newRow("zeroth write") << QStringList{"--refuse-param-writes-from", "0"} << 2;
    QTest::newRow("think time past a minute") << QStringList{"--answer-delay", "60001"} << 2;
    QTest::newRow("busy time not a number") << QStringList{"--busy-after-reply", "5ms"} << 2;
    QTest::newRow("growth past a hundred thousand") << QStringList{"--grow-log", "100001"} << 2;
    QTest::newRow("value on a switch") << QStringList{"--fast=1"} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
}

void SimProgramTest::arguments() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QProcess process;
    process.start(SimProcess::program(), args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (exitCode != 0) {
        QVERIFY(out.isEmpty());  // no device line for a caller to mistake
        QVERIFY(err.contains("usage: korvane-sim"));
        return;
    }
    // Every flag in the usage lines and explained below them, and the state files named.
    const qsizetype split = out.indexOf("\n\n");
    QVERIFY(split > 0);
    const QByteArray usage = out.left(split);
    const QByteArray explained = out.mid(split);
    for (const char* flag :
         {"--state", "--seed", "--mixlog-bytes", "--grow-log", "--link", "--fast", "--answer-delay",
          "--busy-after-reply", "--trace", "--report", "--not-ready", "--silent",
          "--refuse-section-writes", "--drop-section-writes", "--corrupt-section",
          "--refuse-param-writes-from", "--silent-after", "--no-cr", "--help"}) {
        // A flag counts as present in the usage lines when a space follows it, or a ']' closing an
        // optional group.
        QVERIFY2(usage.contains(QByteArray(flag) + ' ') || usage.contains(QByteArray(flag) + ']'),
                 flag);
        // In the explanations each flag must appear after two spaces, as an indented entry.
        QVERIFY2(explained.contains(QByteArray("  ") + flag), flag);
    }
    for (const char* file : {"section-1.dat", "section-9.dat", "recipes.tsv", "mixlog.txt"}) {
        QVERIFY2(explained.contains(file), file);
    }
}

QTEST_GUILESS_MAIN(SimProgramTest)
#include "SimProgramTest.moc"
