// `korvane` against controllers, files and a terminal that misbehave: every run ends, in
// bounded time and memory, with the status and exit status that say what happened.
#include "tests/e2e/KorvaneProcess.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The simulator's answer to the mix log probe: "Korvane mix log ready" and CR LF.
constexpr int kProbeAnswerBytes = 23;

const QByteArray kNoBackup = "nothing received was kept; no backup set was written";

// What follows the mix log header in a file korvane wrote, with CR LF made LF.
QByteArray logAfterHeader(const QByteArray& file) {
    const qsizetype columns = file.indexOf("Recipe No., Batch No.");
    const qsizetype start = columns < 0 ? -1 : file.indexOf("\r\n", columns);
    if (start < 0)
        return "no header";
    QByteArray log = file.mid(start + 2);
    return log.replace("\r\n", "\n");
}

}  // namespace

class TestE2eHostile : public QObject {
    Q_OBJECT

private slots:
    void badControllers_data();
    void badControllers();
    void stopWhileOpeningTheFile_data();
    void stopWhileOpeningTheFile();
    void fileSizeLimitIsAWriteError();
    void controlCharactersAreShownNotObeyed();
};

// Each controller fault ends the run as a failure that names it; none hangs, none reports
// success. The simulator runs unpaced (--fast) except where the pace is the fault.
void TestE2eHostile::badControllers_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QStringList>("korvane");  // before the command
    QTest::addColumn<QString>("command");      // backup or mixlog
    QTest::addColumn<QByteArrayList>("out");
    QTest::addColumn<QByteArray>("err");  // a part of standard error
    // The mix log file: "untouched" (the probe got no answer: not even a header), "none" (the
    // header, not a byte of the log), "cut".
    QTest::addColumn<QString>("log");

    const QByteArray noResponse = "Error - no response from Korvane";
    const QByteArray reading = "Reading mix log...please wait...";
    QTest::newRow("hang-up after *4")
        << QStringList{"--fast", "--hang-up-after-bytes", QString::number(kProbeAnswerBytes)}
        << QStringList{} << "mixlog" << QByteArrayList{reading, noResponse}
        << QByteArray("port lost") << "none";
    QTest::newRow("hang-up mid-log")
        << QStringList{"--fast", "--mixlog-bytes", "50000", "--hang-up-after-bytes",
                       QString::number(kProbeAnswerBytes + 2000)}
        << QStringList{} << "mixlog" << QByteArrayList{reading, noResponse}
        << QByteArray("port lost") << "cut";
    QTest::newRow("CR flood")
        << QStringList{"--fast", "--cr-flood"} << QStringList{} << "backup"
        << QByteArrayList{"Receiving data 1",
                          "Error - the Korvane sent 10000 lines without starting the section",
                          kNoBackup, "Incomplete backup"}
        << QByteArray() << "";
    QTest::newRow("endless line") << QStringList{"--fast", "--endless-line"} << QStringList{}
                                  << "backup"
                                  << QByteArrayList{"Receiving data 1", "Error - no response",
                                                    kNoBackup, "Incomplete backup"}
                                  << QByteArray("a reply line longer than 4194304 bytes") << "";
    QTest::newRow("endless line to the mix log probe")
        << QStringList{"--fast", "--endless-line"} << QStringList{} << "mixlog"
        << QByteArrayList{noResponse} << QByteArray("a reply line longer than 4194304 bytes")
        << "untouched";
    QTest::newRow("slow drip with --timeout")
        << QStringList{"--drip", "100"} << QStringList{"--timeout", "3"} << "backup"
        << QByteArrayList{"Receiving data 1", kNoBackup, "Error - time limit of 3 s reached"}
        << QByteArray("time limit of 3 s reached") << "";
}

void TestE2eHostile::badControllers() {
    QFETCH(QStringList, sim);
    QFETCH(QStringList, korvane);
    QFETCH(QString, command);
    QFETCH(QByteArrayList, out);
    QFETCH(QByteArray, err);
    QFETCH(QString, log);

    QTemporaryDir tmp;
    const QString state = tmp.filePath("controller");
    const QString backup = tmp.filePath("backup");
    const QString logFile = tmp.filePath("log.txt");
    QVERIFY(QDir().mkpath(backup));
    SimProcess controller;
    QVERIFY2(controller.start(QStringList{"--state", state} + sim),
             controller.standardError().constData());

    QStringList args = QStringList{"--device", controller.device()} + korvane;
    if (command == "backup")
        args << "--dir" << backup << "backup";
    else
        args << "mixlog"
             << "--out" << logFile;
    const KorvaneResult r = runKorvane(args, QProcessEnvironment::systemEnvironment(), {}, 60000);

    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.lines(), out);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(err), r.err.constData());
    if (command == "backup") {
        // No set, no temporary file: the folder is as it was.
        QCOMPARE(QDir(backup).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        return;
    }
    // A probe never answered leaves the file as it was (here: empty, no header announcing a
    // log that never came).
    if (log == "untouched") {
        QCOMPARE(readWholeFile(logFile), QByteArray());
        return;
    }
    // What arrived stays in the file; a cut log is a true beginning of the controller's log.
    const QByteArray kept = logAfterHeader(readWholeFile(logFile));
    if (log == "none") {
        QVERIFY2(kept.isEmpty() || kept == "\n", kept.constData());
        return;
    }
    const QByteArray whole = readWholeFile(QDir(state).filePath("mixlog.txt"));
    QVERIFY(kept.endsWith('\n'));
    QVERIFY2(kept.size() > 1000 && kept.size() < whole.size(), kept.constData());
    QVERIFY(whole.startsWith(kept.chopped(1)));
}

// A stop signal that arrives while the program waits to open its file (a FIFO as --out with
// no reader) ends the program at once, as a stop; before, the open swallowed it.
void TestE2eHostile::stopWhileOpeningTheFile_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("Ctrl-C") << int(SIGINT);
}

void TestE2eHostile::stopWhileOpeningTheFile() {
    QFETCH(int, signal);
    QTemporaryDir tmp;
    const QString fifo = tmp.filePath("log.fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    SimProcess controller;
    QVERIFY(controller.start({"--fast"}));

    QProcess process;
    startKorvane(process, {"--device", controller.device(), "mixlog", "--out", fifo},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(process.waitForStarted());
    // Long enough to be waiting in the open; nothing is printed before it.
    QVERIFY(!process.waitForFinished(1000));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    const bool ended = process.waitForFinished(5000);
    if (!ended)
        process.kill();
    QVERIFY(ended);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY2(out.endsWith("Transfer stopped by user\n"), out.constData());
    QVERIFY(process.readAllStandardError().contains("stopped by signal"));
}

// A file-size limit (ulimit -f) makes a write fail; the program says so and exits 1, rather
// than being killed by SIGXFSZ with the log half written and nothing said.
void TestE2eHostile::fileSizeLimitIsAWriteError() {
    QTemporaryDir tmp;
    const QString logFile = tmp.filePath("log.txt");
    SimProcess controller;
    QVERIFY(controller.start({"--fast", "--mixlog-bytes", "50000"}));

    QProcess process;
    process.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    startKorvane(process, {"--device", controller.device(), "mixlog", "--out", logFile},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(process.waitForStarted());
    const bool ended = process.waitForFinished(60000);
    if (!ended)
        process.kill();
    QVERIFY(ended);

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(),
             QByteArray("Reading mix log...please wait...\nError - cannot write mix log file\n"));
    QVERIFY(QFileInfo(logFile).size() <= 4096);
}

// Statuses that carry a recipe file's fields (or the controller's bytes) reach a terminal
// with their control characters escaped: the window title, the screen and the cursor stay
// the user's. The same run in a pipe keeps the bytes exact, for scripts.
void TestE2eHostile::controlCharactersAreShownNotObeyed() {
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed");
    QTemporaryDir tmp;
    const QByteArray recipe =
        "\x1b]0;owned\x07\x1b[2J\x9b"
        "2J";
    QVERIFY(writeWholeFile(tmp.filePath("Recipes.KVX"), recipe + "\t5\r\n"));
    SimProcess controller;
    QVERIFY(controller.start({"--fast"}));
    const QStringList args{"--device", controller.device(), "--dir", tmp.path(), "recipes-restore"};

    // On a terminal: the program's output through a pseudo-terminal that script(1) makes.
    QString command;
    for (const QString& part : korvaneCommand() + args)
        command += " '" + part + "'";
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    terminal.setProcessEnvironment(env);
    terminal.setStandardInputFile(QProcess::nullDevice());
    terminal.start(script, {"-qfec", command, "/dev/null"});
    QVERIFY(terminal.waitForStarted());
    QVERIFY(terminal.waitForFinished(60000));
    const QByteArray shown = terminal.readAllStandardOutput();
    QCOMPARE(terminal.exitCode(), 1);
    QVERIFY2(shown.contains("Recipe \\x1B]0;owned\\x07\\x1B[2J\\x9B2J"), shown.constData());
    for (const char control : {'\x1b', '\x07', '\x9b'})
        QVERIFY2(!shown.contains(control), shown.toHex(' ').constData());
    QVERIFY(shown.contains("Error - Incomplete restore"));

    // In a pipe: the bytes as they are.
    const KorvaneResult piped = runKorvane(args);
    QCOMPARE(piped.exitCode, 1);
    QVERIFY(piped.lines().contains("Recipe " + recipe));
}

QTEST_GUILESS_MAIN(TestE2eHostile)
#include "tst_e2e_hostile.moc"
