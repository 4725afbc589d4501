#include "pc/FolderLock.h"
#include "tests/e2e/KorvaneProcess.h"
#include "tests/e2e/SimPort.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

#include <sys/types.h>

namespace {

// What korvane prints first when the port's last run may have left an answer on its way.
const QByteArray kWaitingForQuiet(
    "Waiting for the line to go quiet (the last transfer did not finish)");

// Section n: every byte value but CR and LF, in CR LF lines of 2 to n + 7 bytes, starting at
// a different value in each section, with one empty line.
QByteArray sectionBytes(int n) {
    QByteArray values;
    for (int i = 0; i < 256; ++i) {
        const char b = static_cast<char>((i + 37 * n) % 256);
        if (b != '\r' && b != '\n')
            values += b;
    }
    QByteArray out;
    int length = 2;
    for (qsizetype at = 0; at < values.size(); at += length, length = 2 + (length + 1) % (n + 6)) {
        out += values.mid(at, length) + "\r\n";
        if (at == 0)
            out += "\r\n";
    }
    return out;
}

QString sectionFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("section-%1.dat").arg(n));
}

QString kvxFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("%1.KVX").arg(n));
}

}  // namespace

// `korvane` against korvane-sim: a Full backup from one simulated controller and its restore
// into a fresh one, byte for byte, with the program's exit statuses around it. Real timing:
// a backup spends 5 s per section waiting for the controller, a restore 2 s per section.
// The same tests run the Windows build under Wine (KorvaneProcess.h, SimPort.h): controller A
// is then on the first mapped COM port, the second controller on the second.
class TestE2eFull : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backupCopiesEverySection();
    void fastBackupMatchesDefault_data();
    void fastBackupMatchesDefault();
    void restoreIntoFreshController();
    void existingBackupNeedsYes();
    void silentController_data();
    void silentController();
    void failedBackupKeepsPreviousSet();
    void restoreWithMissingSectionSendsNothing();
    void folderInUseIsRefused_data();
    void folderInUseIsRefused();
    void defaultPortFromConfig_data();
    void defaultPortFromConfig();
    void portsListsKorvanePorts();
    void recipesBackupThenRestore();
    void recipesRestoreWithoutFile();
    void mixlogAppendsHeaderAndLog();
    void signalStopsTransfer_data();
    void signalStopsTransfer();
    void runsEndOneAfterAnother_data();
    void runsEndOneAfterAnother();

private:
    QByteArray received() const;

    QTemporaryDir m_tmp;
    QString m_stateA;
    QString m_backup;
    QString m_reportA;
    SimProcess m_simA;
    SimPort m_portA{0};
    QByteArrayList m_defaultBackupLines;
};

void TestE2eFull::initTestCase() {
    QVERIFY(m_tmp.isValid());
    m_stateA = m_tmp.filePath("controllerA");
    m_backup = m_tmp.filePath("backup");
    m_reportA = m_tmp.filePath("reportA.txt");
    QVERIFY(QDir().mkpath(m_stateA) && QDir().mkpath(m_backup));
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(sectionFile(m_stateA, n), sectionBytes(n)));
    // Small recipes and mix log, so their commands run in seconds.
    QVERIFY(writeWholeFile(QDir(m_stateA).filePath("recipes.tsv"), "1\t10\t20\n"));
    QVERIFY(writeWholeFile(QDir(m_stateA).filePath("mixlog.txt"), "line a\nline b\n"));
    QVERIFY2(m_portA.start(m_simA, {"--fast", "--state", m_stateA, "--report", m_reportA}),
             m_simA.standardError().constData());
}

QByteArray TestE2eFull::received() const {
    for (const QByteArray& line : readWholeFile(m_reportA).split('\n'))
        if (line.startsWith("received "))
            return line;
    return {};
}

void TestE2eFull::backupCopiesEverySection() {
    const KorvaneResult r =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", m_backup, "backup"});

    QVERIFY(r.finished);
    QCOMPARE(r.lines(), sectionStatuses("Receiving data ", "Received data ", "Successful backup"));
    QCOMPARE(r.exitCode, 0);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(m_backup, n)), sectionBytes(n));
    m_defaultBackupLines = r.lines();
}

void TestE2eFull::fastBackupMatchesDefault_data() {
    QTest::addColumn<QStringList>("simArgs");
    // Whether the fast pass stands: an answer that begins later than a fast answer can is not
    // trusted, and the run is made again at the default pace, whose lines then end it.
    QTest::addColumn<bool>("fastPassStands");
    QTest::newRow("a quick controller") << QStringList{} << true;
    QTest::newRow("300 ms before each answer") << QStringList{"--answer-delay", "300"} << false;
}

// The same controller memory backed up with --fast: the default run's files and lines.
void TestE2eFull::fastBackupMatchesDefault() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, fastPassStands);
    if (m_defaultBackupLines.isEmpty())
        QSKIP("needs the default backup of the test before");
    QTemporaryDir state;
    QTemporaryDir folder;
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(sectionFile(state.path(), n), sectionBytes(n)));
    SimProcess sim;
    const SimPort port(1);
    QVERIFY2(port.start(sim, QStringList{"--fast", "--state", state.path()} + simArgs),
             sim.standardError().constData());

    const KorvaneResult r = runKorvane(QStringList{"--fast"} + port.args(sim) +
                                       QStringList{"--dir", folder.path(), "backup"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    const QByteArrayList lines = r.lines();
    if (fastPassStands) {
        QCOMPARE(lines, m_defaultBackupLines);
    } else {
        QVERIFY(lines.size() > m_defaultBackupLines.size());
        QCOMPARE(lines.mid(lines.size() - m_defaultBackupLines.size()), m_defaultBackupLines);
    }
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder.path(), n)), readWholeFile(kvxFile(m_backup, n)));
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .size(),
             9);
}

void TestE2eFull::restoreIntoFreshController() {
    for (int n = 1; n <= 9; ++n)
        if (readWholeFile(kvxFile(m_backup, n)) != sectionBytes(n))
            QSKIP("needs the backup of the test before");
    const QString stateB = m_tmp.filePath("controllerB");
    SimProcess simB;
    const SimPort portB(1);
    QVERIFY2(portB.start(simB, {"--fast", "--state", stateB}), simB.standardError().constData());
    for (int n = 1; n <= 9; ++n)
        QVERIFY(readWholeFile(sectionFile(stateB, n)) != sectionBytes(n));

    const KorvaneResult r =
        runKorvane(portB.args(simB) + QStringList{"--dir", m_backup, "restore"});

    QVERIFY(r.finished);
    // The first line names what goes into the controller; nothing is asked.
    QCOMPARE(r.lines(),
             QByteArrayList{"Restoring from " + programPath(m_backup)}
                 << sectionStatuses("Sending data ", "Sent data ", "Successful restore"));
    QCOMPARE(r.exitCode, 0);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(sectionFile(stateB, n)), readWholeFile(sectionFile(m_stateA, n)));
}

void TestE2eFull::existingBackupNeedsYes() {
    QTemporaryDir folder;
    QVERIFY(writeWholeFile(kvxFile(folder.path(), 1), "old\r\n"));
    const QByteArray before = received();

    const KorvaneResult r =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "backup"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("--yes"), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(readWholeFile(kvxFile(folder.path(), 1)), QByteArray("old\r\n"));
    QVERIFY(!QFile::exists(kvxFile(folder.path(), 2)));
    QCOMPARE(received(), before);  // the controller heard nothing
}

void TestE2eFull::silentController_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArrayList>("statuses");

    QTest::newRow("backup") << QString("backup")
                            << QByteArrayList{"Receiving data 1", "Error - no response",
                                              "nothing received was kept; the previous backup is "
                                              "unchanged",
                                              "Incomplete backup"};
    QTest::newRow("restore") << QString("restore")
                             << QByteArrayList{"Restoring from %1", "Sending data 1",
                                               "Error - no response", "Error - Incomplete restore"};
}

void TestE2eFull::silentController() {
    QFETCH(QString, command);
    QFETCH(QByteArrayList, statuses);
    QTemporaryDir folder;
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(kvxFile(folder.path(), n), "x\r\n"));
    if (statuses.front().contains("%1"))
        statuses.front().replace("%1", programPath(folder.path()));
    SimProcess sim;
    const SimPort port(1);
    QVERIFY2(port.start(sim, {"--fast", "--silent"}), sim.standardError().constData());

    QStringList args = port.args(sim) + QStringList{"--dir", folder.path(), command};
    if (command == "backup")
        args << "--yes";  // 1.KVX is there for the restore

    const KorvaneResult r = runKorvane(args);

    QVERIFY(r.finished);
    QCOMPARE(r.lines(), statuses);
    QCOMPARE(r.exitCode, 1);
    // A failed backup leaves the previous set as it was.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder.path(), n)), QByteArray("x\r\n"));
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .size(),
             9);
}

void TestE2eFull::failedBackupKeepsPreviousSet() {
    // A controller whose section 4 holds a line "?10": it answers sections 1 to 3, then the
    // wrong-mode reply in the middle of section 4.
    const QString state = m_tmp.filePath("controllerC");
    QVERIFY(QDir().mkpath(state));
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(sectionFile(state, n),
                               n == 4 ? QByteArray("first\r\n?10\r\nlast\r\n") : sectionBytes(n)));
    SimProcess sim;
    const SimPort port(1);
    QVERIFY2(port.start(sim, {"--fast", "--state", state}), sim.standardError().constData());
    QTemporaryDir folder;
    for (int n = 1; n <= 9; ++n)
        QVERIFY(
            writeWholeFile(kvxFile(folder.path(), n), "good " + QByteArray::number(n) + "\r\n"));

    const KorvaneResult r =
        runKorvane(port.args(sim) + QStringList{"--dir", folder.path(), "backup", "--yes"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    // The good set is untouched, byte for byte.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder.path(), n)),
                 "good " + QByteArray::number(n) + "\r\n");
    // What came is kept aside: sections 1 to 3 whole, the cut section 4 under its own name.
    const QStringList kept =
        QDir(folder.path()).entryList({"Incomplete backup *"}, QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(QRegularExpression("^Incomplete backup \\d{4}-\\d\\d-\\d\\d \\d{6}$")
                 .match(kept.front())
                 .hasMatch(),
             qPrintable(kept.front()));
    const QDir keptDir(QDir(folder.path()).filePath(kept.front()));
    QCOMPARE(keptDir.entryList(QDir::Files | QDir::Hidden),
             QStringList({"1.KVX", "2.KVX", "3.KVX", "4 (incomplete).KVX"}));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(readWholeFile(keptDir.filePath(QStringLiteral("%1.KVX").arg(n))), sectionBytes(n));
    QCOMPARE(readWholeFile(keptDir.filePath("4 (incomplete).KVX")), QByteArray("first\r\n"));
    // No temporary file is left, and the user is told where things are.
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .size(),
             10);
    QByteArrayList expected;
    for (int n = 1; n <= 3; ++n)
        expected << "Receiving data " + QByteArray::number(n)
                 << "Received data " + QByteArray::number(n);
    expected << "Receiving data 4"
             << "Error - check Korvane is in correct mode"
             << "the sections received are in " + programPath(keptDir.path()) +
                    "; the previous backup is unchanged"
             << "Incomplete backup";
    QCOMPARE(r.lines(), expected);
}

void TestE2eFull::restoreWithMissingSectionSendsNothing() {
    QTemporaryDir folder;
    for (int n = 1; n <= 9; ++n)
        if (n != 6)
            QVERIFY(writeWholeFile(kvxFile(folder.path(), n), "x\r\n"));
    const QByteArray before = received();

    const KorvaneResult r =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "restore"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.lines(), QByteArrayList{"BackUp Files not found - please check directory"});
    QCOMPARE(received(), before);  // the controller heard nothing
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(sectionFile(m_stateA, n)), sectionBytes(n));
}

void TestE2eFull::folderInUseIsRefused_data() {
    QTest::addColumn<QStringList>("command");
    QTest::newRow("backup") << QStringList{"backup", "--yes"};
    QTest::newRow("restore") << QStringList{"restore"};
    QTest::newRow("compare") << QStringList{"compare"};
    QTest::newRow("recipes-backup") << QStringList{"recipes-backup", "--max", "2", "--yes"};
}

// Another process (this test) holds the backup folder: korvane is refused at once, sends
// nothing, changes nothing, and exits 2.
void TestE2eFull::folderInUseIsRefused() {
    if (korvaneIsWindowsProgram())
        QSKIP("a Linux process's lock is not a Windows program's; the core's tests cover Windows");
    QFETCH(QStringList, command);
    QTemporaryDir folder;
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(kvxFile(folder.path(), n), "x\r\n"));
    const FolderLock held(folder.path().toStdString());
    QVERIFY(held.state() == FolderLock::State::Held);
    const QByteArray before = received();

    const KorvaneResult r =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", folder.path()} + command);

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.lines(),
             QByteArrayList{"Another backup or restore is using " + programPath(folder.path())});
    QCOMPARE(received(), before);  // the controller heard nothing
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder.path(), n)), QByteArray("x\r\n"));
}

void TestE2eFull::defaultPortFromConfig_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // An empty folder: the restore opens the port, finds no 1.KVX and sends nothing.
    QTest::newRow("port 2: the simulator")
        << QByteArray("2") << 2 << QByteArray("BackUp Files not found - please check directory\n")
        << QByteArray();
    QTest::newRow("port 1: missing device")
        << QByteArray("1") << 2 << QByteArray() << QByteArray("cannot open /nonexistent/tty");
    QTest::newRow("no port stored")
        << QByteArray() << 2 << QByteArray() << QByteArray("no port stored");
}

void TestE2eFull::defaultPortFromConfig() {
    if (SimPort::throughComPorts())
        QSKIP("KORVANE_PORTS numbers the devices of Linux; Windows numbers its COM ports");
    QFETCH(QByteArray, stored);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir folder;
    const QString config = QDir(folder.path()).filePath("config.ini");
    const QByteArray settings = "[Settings]\r\nPort=" + stored + "\r\n";
    QVERIFY(writeWholeFile(config, settings));
    QProcessEnvironment env = environmentWith("KORVANE_CONFIG", config);
    env.insert("KORVANE_PORTS", "/nonexistent/tty:" + m_simA.device());

    const KorvaneResult r = runKorvane({"--dir", folder.path(), "restore"}, env);

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), r.err.constData());
    QCOMPARE(readWholeFile(config), settings);  // read, never written
}

void TestE2eFull::portsListsKorvanePorts() {
    if (SimPort::throughComPorts())
        QSKIP("KORVANE_PORTS numbers the devices of Linux; Windows numbers its COM ports");
    const QString ports = m_simA.device() + ":/nonexistent/tty";

    const KorvaneResult r = runKorvane({"ports"}, environmentWith("KORVANE_PORTS", ports));

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    QByteArrayList expected{"Com 1\t" + m_simA.device().toLocal8Bit() + "\topens",
                            "Com 2\t/nonexistent/tty\tdoes not open"};
    for (int n = 3; n <= 10; ++n)
        expected << "Com " + QByteArray::number(n) + "\t-\tno device";
    QCOMPARE(r.lines(), expected);
}

void TestE2eFull::recipesBackupThenRestore() {
    QTemporaryDir folder;
    const QString recipes = QDir(folder.path()).filePath("Recipes.KVX");
    const QStringList backup =
        m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "recipes-backup", "--max", "1"};

    const KorvaneResult first = runKorvane(backup);
    QVERIFY(first.finished);
    QCOMPARE(first.lines(), QByteArrayList({"Recipe 1", "Backup complete"}));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(readWholeFile(recipes), QByteArray("1\t10\t20\r\n"));

    const KorvaneResult again = runKorvane(backup);
    QVERIFY(again.finished);
    QCOMPARE(again.exitCode, 2);
    QVERIFY2(again.err.contains("--yes"), again.err.constData());
    QCOMPARE(again.out, QByteArray());

    const KorvaneResult restore =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "recipes-restore"});
    QVERIFY(restore.finished);
    QVERIFY2(!restore.lines().isEmpty(), restore.err.constData());
    QCOMPARE(restore.lines().last(), QByteArray("Successful restore"));
    QCOMPARE(restore.exitCode, 0);
}

void TestE2eFull::recipesRestoreWithoutFile() {
    QTemporaryDir folder;

    const KorvaneResult r =
        runKorvane(m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "recipes-restore"});

    QVERIFY(r.finished);
    QCOMPARE(r.out, QByteArray("Backup File not found - please check directory\n"));
    QCOMPARE(r.exitCode, 2);
}

void TestE2eFull::mixlogAppendsHeaderAndLog() {
    QTemporaryDir folder;
    const QString log = QDir(folder.path()).filePath("KorvaneMixLog.txt");
    QVERIFY(writeWholeFile(log, "earlier\r\n"));

    const KorvaneResult r = runKorvane(m_portA.args(m_simA) + QStringList{"mixlog", "--out", log});

    QVERIFY(r.finished);
    QCOMPARE(r.lines(), QByteArrayList({"Reading mix log...please wait...", "Mix log captured"}));
    QCOMPARE(r.exitCode, 0);
    const QByteArrayList lines = readWholeFile(log).split('\n');
    QVERIFY2(lines.size() == 11, readWholeFile(log).constData());
    const QByteArray rule = "#" + QByteArray(57, '=') + "#\r";
    QCOMPARE(lines.mid(0, 4),
             QByteArrayList({"earlier\r", rule, "   Korvane Utility: QT4815 V1.1\r", rule}));
    // The system's short date, two blanks, then a time with seconds.
    const QRegularExpression stamp("^Mix Log created: \\S.*\\S  .*\\d:\\d\\d:\\d\\d.*\\r$");
    QVERIFY2(stamp.match(QString::fromLatin1(lines.at(4))).hasMatch(), lines.at(4).constData());
    QCOMPARE(lines.at(5), QByteArray("\r"));
    QVERIFY(lines.at(6).startsWith("Recipe No., Batch No., "));
    QCOMPARE(lines.mid(7), QByteArrayList({"line a\r", "line b\r", "\r", ""}));
}

void TestE2eFull::signalStopsTransfer_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestE2eFull::signalStopsTransfer() {
    QFETCH(int, signal);
    // Under Wine a SIGINT to the program's process reaches it as Ctrl-C (CTRL_C_EVENT, as a
    // console sends it); Windows has no SIGTERM.
    if (korvaneIsWindowsProgram() && signal != SIGINT)
        QSKIP("a Windows program is stopped by Ctrl-C or Ctrl-Break, not by SIGTERM");
    QTemporaryDir folder;
    QProcess process;
    startKorvane(process, m_portA.args(m_simA) + QStringList{"--dir", folder.path(), "backup"},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(process.waitForStarted());
    // Stop it while it waits for section 1.
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!out.contains("Receiving data 1\n") && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        out += asLfText(process.readAllStandardOutput());
    }
    QVERIFY(out.contains("Receiving data 1\n"));
    ::kill(static_cast<pid_t>(process.processId()), signal);

    // Well before the 45 s a backup takes.
    const bool ended = process.waitForFinished(10000);
    if (!ended)
        process.kill();
    QVERIFY(ended);
    out += asLfText(process.readAllStandardOutput());

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("stopped"));
    // A stopped backup writes no set and leaves no temporary file behind. What had come of
    // section 1 when the signal arrived is kept: the controller may have sent none, some or
    // all of it by then.
    const QStringList left =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (left.isEmpty()) {
        QCOMPARE(out, QByteArray("Receiving data 1\nnothing received was kept; no backup set was "
                                 "written\nTransfer stopped by user\n"));
        return;
    }
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QStringLiteral("Incomplete backup ")),
             qPrintable(left.first()));
    const QDir kept(QDir(folder.path()).filePath(left.first()));
    const QStringList files = kept.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    const bool whole = files.first() == QStringLiteral("1.KVX");
    QVERIFY2(whole || files.first() == QStringLiteral("1 (incomplete).KVX"),
             qPrintable(files.first()));
    const QByteArray section = readWholeFile(sectionFile(m_stateA, 1));
    const QByteArray got = readWholeFile(kept.filePath(files.first()));
    QVERIFY(whole ? got == section : section.startsWith(got) && !got.isEmpty());
    QCOMPARE(out, QByteArray("Receiving data 1\n") + (whole ? "Received data 1\n" : "") +
                      "the sections received are in " + programPath(kept.path()) +
                      "; no backup set was written\nTransfer stopped by user\n");
}

void TestE2eFull::runsEndOneAfterAnother_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QByteArrayList>("statuses");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("boundSeconds");

    QTest::newRow("silent controller")
        << QStringList{"--fast", "--silent"}
        << QByteArrayList{"Receiving data 1", "Error - no response",
                          "nothing received was kept; no backup set was written",
                          "Incomplete backup"}
        << 1 << 3 << 40;
    // The controller's sample memory (about 5 KB) at the line's own 960 bytes a second.
    QTest::newRow("line-paced backup")
        << QStringList{"--state", m_tmp.filePath("paced")}
        << sectionStatuses("Receiving data ", "Received data ", "Successful backup") << 0 << 1
        << 150;
}

// Backups one after another, each against a controller started for it, as a script runs them.
// Under Wine every run shares the one server of the test session, where a run's end has been
// seen to wait without end. Every run must end within its bound with its statuses and exit
// status. $KORVANE_E2E_RUNS sets the number of runs of each row (scripts/wine-runs-end runs
// 20); natively the rows run only when it is set.
void TestE2eFull::runsEndOneAfterAnother() {
    QFETCH(QStringList, simArgs);
    QFETCH(QByteArrayList, statuses);
    QFETCH(int, exitCode);
    QFETCH(int, runs);
    QFETCH(int, boundSeconds);
    const QString wanted = qEnvironmentVariable("KORVANE_E2E_RUNS");
    if (!wanted.isEmpty())
        runs = wanted.toInt();
    else if (!SimPort::throughComPorts())
        QSKIP("a Wine matter; set KORVANE_E2E_RUNS to run it natively");
    QVERIFY(runs > 0 && runs <= 1000);
    const bool paced = exitCode == 0;
    const QString state = m_tmp.filePath("paced");

    int cutShort = 0;
    qint64 longestMs = 0;
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir folder;
        SimProcess sim;
        const SimPort port(1);  // the first is controller A's
        QVERIFY2(port.start(sim, simArgs), sim.standardError().constData());
        QElapsedTimer clock;
        clock.start();

        const KorvaneResult r =
            runKorvane(port.args(sim) + QStringList{"--dir", folder.path(), "backup"},
                       QProcessEnvironment::systemEnvironment(), {}, boundSeconds * 1000);

        const qint64 ms = clock.elapsed();
        longestMs = std::max(longestMs, ms);
        // The program's own bound on its end is no failure, but it is worth knowing of.
        const bool ended = r.err.contains("had not ended");
        cutShort += ended ? 1 : 0;
        qInfo("run %d of %d: %.1f s, exit %d%s", run, runs, ms / 1000.0, r.exitCode,
              ended ? ", its end was cut short" : "");
        QVERIFY2(r.finished,
                 qPrintable(
                     QStringLiteral("run %1 did not end within %2 s").arg(run).arg(boundSeconds)));
        // A silent controller leaves the port's note that an answer may still be on its way,
        // so the run after it (and the first, after an earlier test's silent run on this port)
        // first waits for the line to go quiet and says so.
        QByteArrayList lines = r.lines();
        if (!lines.isEmpty() && lines.front() == kWaitingForQuiet)
            lines.removeFirst();
        QCOMPARE(lines, statuses);
        QCOMPARE(r.exitCode, exitCode);
        const QStringList kept =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (paced) {
            QCOMPARE(kept.size(), 9);
            for (int n = 1; n <= 9; ++n)
                QCOMPARE(readWholeFile(kvxFile(folder.path(), n)),
                         readWholeFile(sectionFile(state, n)));
        } else {
            QCOMPARE(kept, QStringList());
        }
        QVERIFY(sim.stop());
    }
    qInfo("%d runs ended, the longest in %.1f s; %d cut short by the program's own bound", runs,
          longestMs / 1000.0, cutShort);
}

QTEST_GUILESS_MAIN(TestE2eFull)
#include "tst_e2e_full.moc"
