// `korvane --fast` against korvane-sim: recipe backups and restores in fast mode give the
// files, controller state and status lines of the default mode, also against a controller
// that thinks before it answers, one that ignores commands coming right after an answer, and
// ones that send more than their answers; a silent controller fails with the default mode's
// texts. A run stopped mid-answer, then run again at once, does not take the late answer. The
// default runs are the reference, kept small (eight parameter reads, three writes).
#include "tests/e2e/KorvaneProcess.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Recipes 1 to 3 of the source controller; a backup of them reads eight parameters.
const QByteArray kSourceRecipes = "1\t10\t20\n2\n3\tx\t\xB0y\tz\n";
// The target controller: recipes of the same lengths, other values.
const QByteArray kTargetRecipes = "1\ta\tb\n2\n3\tc\td\te\n";

struct Run {
    KorvaneResult result;
    QByteArray file;        // Recipes.KVX after a backup
    QByteArray controller;  // recipes.tsv after a restore
    qint64 ms = 0;
};

}  // namespace

class TestE2eFast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backupMatchesDefault_data();
    void backupMatchesDefault();
    void restoreMatchesDefault_data();
    void restoreMatchesDefault();
    void silentControllerFailsAlike();
    // Controllers that send more than their answers, backup then restore, and what the default
    // pace gets right: three functions over one check, so that CTest can run them side by side.
    void extraBytesInBackup_data();
    void extraBytesInBackup() { extraBytesBothPaces(); }
    void extraBytesInRestore_data();
    void extraBytesInRestore() { extraBytesBothPaces(); }
    void extraBytesDefaultGetsRight_data();
    void extraBytesDefaultGetsRight() { extraBytesBothPaces(); }
    void rerunAfterStop();

private:
    void extraBytesColumns();
    void extraBytesRows(const char* job);
    void extraBytesBothPaces();
    QString stateWith(const QByteArray& recipes);
    Run backup(const QStringList& simArgs, bool fast);
    Run restore(const QStringList& simArgs, bool fast);

    QTemporaryDir m_tmp;
    int m_folders = 0;
    Run m_defaultBackup;
    Run m_defaultRestore;
};

// True when `all` ends with the lines of `run` from its first "Recipe " on: a fast pass made
// again at the default pace shows its own lines first, then exactly the default run's (the
// note before them, naming the file, comes once).
static bool endsWith(const QByteArrayList& all, const QByteArrayList& run) {
    qsizetype first = 0;
    while (first < run.size() && !run[first].startsWith("Recipe "))
        ++first;
    const QByteArrayList tail = run.mid(first);
    return all.size() >= tail.size() && all.mid(all.size() - tail.size()) == tail;
}

QString TestE2eFast::stateWith(const QByteArray& recipes) {
    const QString state = m_tmp.filePath(QStringLiteral("state-%1").arg(++m_folders));
    if (!QDir().mkpath(state) || !writeWholeFile(QDir(state).filePath("recipes.tsv"), recipes))
        return {};
    return state;
}

Run TestE2eFast::backup(const QStringList& simArgs, bool fast) {
    Run run;
    SimProcess sim;
    const QString state = stateWith(kSourceRecipes);
    if (state.isEmpty() || !sim.start(QStringList{"--state", state} + simArgs))
        return run;
    const QString folder = m_tmp.filePath(QStringLiteral("backup-%1").arg(++m_folders));
    QDir().mkpath(folder);
    QStringList args{"--device", sim.device(), "--dir", folder, "recipes-backup", "--max", "3"};
    if (fast)
        args.prepend("--fast");
    QElapsedTimer clock;
    clock.start();
    run.result = runKorvane(args);
    run.ms = clock.elapsed();
    run.file = readWholeFile(QDir(folder).filePath("Recipes.KVX"));
    return run;
}

Run TestE2eFast::restore(const QStringList& simArgs, bool fast) {
    Run run;
    SimProcess sim;
    const QString state = stateWith(kTargetRecipes);
    const QString folder = m_tmp.filePath(QStringLiteral("restore-%1").arg(++m_folders));
    if (state.isEmpty() || !QDir().mkpath(folder) ||
        !writeWholeFile(QDir(folder).filePath("Recipes.KVX"), m_defaultBackup.file) ||
        !sim.start(QStringList{"--state", state} + simArgs))
        return run;
    QStringList args{"--device", sim.device(), "--dir", folder, "recipes-restore"};
    if (fast)
        args.prepend("--fast");
    run.result = runKorvane(args);
    // Only the folder differs from run to run on the first line.
    run.result.out.replace(folder.toLocal8Bit(), "<folder>");
    sim.stop();
    run.controller = readWholeFile(QDir(state).filePath("recipes.tsv"));
    return run;
}

void TestE2eFast::initTestCase() {
    QVERIFY(m_tmp.isValid());
    m_defaultBackup = backup({}, false);
    QVERIFY(m_defaultBackup.result.finished);
    QCOMPARE(m_defaultBackup.result.exitCode, 0);
    QCOMPARE(m_defaultBackup.file, QByteArray("1\t10\t20\r\n2\r\n3\tx\t\xB0y\tz\r\n"));
    m_defaultRestore = restore({}, false);
    QVERIFY(m_defaultRestore.result.finished);
    QCOMPARE(m_defaultRestore.result.exitCode, 0);
    QVERIFY(m_defaultRestore.controller.startsWith(kSourceRecipes));
}

void TestE2eFast::backupMatchesDefault_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::newRow("a quick controller") << QStringList{};
    QTest::newRow("300 ms before each answer") << QStringList{"--answer-delay", "300"};
    QTest::newRow("deaf for 50 ms after each answer") << QStringList{"--busy-after-reply", "50"};
}

void TestE2eFast::backupMatchesDefault() {
    QFETCH(QStringList, simArgs);
    const Run fast = backup(simArgs, true);
    QVERIFY(fast.result.finished);
    QCOMPARE(fast.result.exitCode, 0);
    QVERIFY(endsWith(fast.result.lines(), m_defaultBackup.result.lines()));
    QCOMPARE(fast.file, m_defaultBackup.file);
    QCOMPARE(fast.result.err, QByteArray());
    // Not a timing requirement: a quick controller's eight answers do not cost 4 s of waits.
    if (simArgs.isEmpty())
        QVERIFY2(fast.ms < m_defaultBackup.ms, qPrintable(QString::number(fast.ms)));
}

void TestE2eFast::restoreMatchesDefault_data() {
    backupMatchesDefault_data();
}

void TestE2eFast::restoreMatchesDefault() {
    QFETCH(QStringList, simArgs);
    const Run fast = restore(simArgs, true);
    QVERIFY(fast.result.finished);
    QCOMPARE(fast.result.exitCode, 0);
    QVERIFY(endsWith(fast.result.lines(), m_defaultRestore.result.lines()));
    QCOMPARE(fast.controller, m_defaultRestore.controller);
}

void TestE2eFast::silentControllerFailsAlike() {
    const Run standard = backup({"--silent"}, false);
    const Run fast = backup({"--silent"}, true);
    QVERIFY(standard.result.finished && fast.result.finished);
    QCOMPARE(standard.result.exitCode, 1);
    QCOMPARE(fast.result.exitCode, 1);
    QCOMPARE(standard.result.lines(),
             QByteArrayList({"Recipe 1", "no recipe file was written",
                             "Error - recipe 1 parameter 1 - Backup cancelled - no response "
                             "from the Korvane"}));
    QVERIFY(endsWith(fast.result.lines(), standard.result.lines()));
    // It waited out the default wait, then made the run again at the default pace.
    QVERIFY2(fast.ms >= standard.ms, qPrintable(QString::number(fast.ms)));
}

// Controllers that send more than their answers (korvane-sim's faults on a real byte stream),
// each run at both paces: wherever the default pace succeeds the fast pace gives the same
// lines and the same file or controller; wherever it fails the fast pace fails alike; and a
// success always holds the source's recipes.
void TestE2eFast::extraBytesColumns() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("job");  // backup or restore
    QTest::addColumn<int>("defaultExit");
}

void TestE2eFast::extraBytesRows(const char* job) {
    const struct {
        const char* name;
        QStringList args;
    } faults[] = {
        {"a stray CR 5 ms after each answer", {"--stray-cr", "5"}},
        {"a line of junk 5 ms after each answer", {"--junk-after", "5"}},
        {"each answer twice, 100 ms apart", {"--double-answers", "100"}},
        {"?10 100 ms after each answer", {"--late-not-ready", "100"}},
        {"each answer twice, 270 ms apart, deaf until the copy has gone",
         {"--double-answers", "270", "--busy-after-reply", "1"}},
        {"a line of junk 270 ms after each answer, deaf until it has gone",
         {"--junk-after", "270", "--busy-after-reply", "1"}},
    };
    extraBytesColumns();
    for (const auto& fault : faults)
        QTest::newRow(qPrintable(QString("%1: %2").arg(fault.name, job)))
            << fault.args << QString(job) << 0;
}

void TestE2eFast::extraBytesInBackup_data() {
    extraBytesRows("backup");
}

void TestE2eFast::extraBytesInRestore_data() {
    extraBytesRows("restore");
}

// What the default pace gets right and a fast pace once failed or got wrong: the fast run
// gives the default's result.
void TestE2eFast::extraBytesDefaultGetsRight_data() {
    extraBytesColumns();
    const struct {
        const char* name;
        QStringList args;
    } backupOnly[] = {
        {"each answer twice, 600 ms apart", {"--double-answers", "600"}},
        {"?10 600 ms after each answer", {"--late-not-ready", "600"}},
        {"a line of junk 600 ms after each answer", {"--junk-after", "600"}},
        {"each answer twice, 400 ms apart, deaf until the copy has gone",
         {"--double-answers", "400", "--busy-after-reply", "1"}},
    };
    for (const auto& fault : backupOnly)
        QTest::newRow(qPrintable(QString("%1: backup").arg(fault.name)))
            << fault.args << QString("backup") << 0;
    QTest::newRow("answers 1.5 s late, each twice 260 ms apart: backup")
        << QStringList{"--answer-delay", "1500", "--double-answers", "260"} << QString("backup")
        << 1;
    QTest::newRow("each confirmation twice, the second write refused: restore")
        << QStringList{"--double-answers", "100", "--refuse-param-writes-from", "2"}
        << QString("restore") << 1;
}

void TestE2eFast::extraBytesBothPaces() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, job);
    QFETCH(int, defaultExit);
    const bool backupJob = job == "backup";
    const Run standard = backupJob ? backup(simArgs, false) : restore(simArgs, false);
    const Run fast = backupJob ? backup(simArgs, true) : restore(simArgs, true);
    QVERIFY(standard.result.finished && fast.result.finished);
    QCOMPARE(standard.result.exitCode, defaultExit);
    QCOMPARE(fast.result.exitCode, standard.result.exitCode);
    // A controller that refuses from its K-th write on counts the fast pass's writes too: the
    // pass made again is refused sooner, so only the final status and what it left in the
    // controller compare.
    if (simArgs.contains("--refuse-param-writes-from"))
        QCOMPARE(fast.result.lines().last(), standard.result.lines().last());
    else
        QVERIFY(endsWith(fast.result.lines(), standard.result.lines()));
    const QByteArray Run::*kept = backupJob ? &Run::file : &Run::controller;
    QCOMPARE(fast.*kept, standard.*kept);
    if (defaultExit == 0)
        QCOMPARE(standard.*kept, (backupJob ? m_defaultBackup : m_defaultRestore).*kept);
}

// A recipe backup stopped while the controller still thinks over its answer, then run again
// at once: the stopped run leaves its note, so the rerun lets the line go quiet for longer
// than any answer takes, drops the late answer meanwhile, and every recipe holds its own
// values.
void TestE2eFast::rerunAfterStop() {
    SimProcess sim;
    const QString state = stateWith(kSourceRecipes);
    QVERIFY(!state.isEmpty());
    QVERIFY(sim.start({"--state", state, "--answer-delay", "300"}));
    const QString folder = m_tmp.filePath(QStringLiteral("rerun-%1").arg(++m_folders));
    const QString temp = m_tmp.filePath(QStringLiteral("rerun-temp-%1").arg(m_folders));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(temp));
    const QProcessEnvironment env = environmentWith("XDG_RUNTIME_DIR", temp);
    const QStringList args{"--device",       sim.device(), "--dir", folder,
                           "recipes-backup", "--max",      "3",     "--yes"};

    QProcess first;
    startKorvane(first, args, env, {});
    QVERIFY(first.waitForStarted());
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("Recipe 2") && clock.elapsed() < 30000) {
        first.waitForReadyRead(100);
        out += first.readAllStandardOutput();
    }
    QVERIFY2(out.contains("Recipe 2"), out.constData());
    // The read of recipe 2's first value is out; its answer comes 300 ms later.
    QTest::qWait(100);
    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 1);

    clock.restart();
    const KorvaneResult rerun = runKorvane(args, env);
    QVERIFY(rerun.finished);
    QCOMPARE(rerun.exitCode, 0);
    QCOMPARE(rerun.lines().first(),
             QByteArray("Waiting for the line to go quiet (the last transfer did not finish)"));
    QCOMPARE(rerun.lines().last(), QByteArray("Backup complete"));
    QCOMPARE(readWholeFile(QDir(folder).filePath("Recipes.KVX")), m_defaultBackup.file);
    // The long wait: longer than the 10 s a mix log may take to begin.
    QVERIFY2(clock.elapsed() > 10500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestE2eFast)
#include "tst_e2e_fast.moc"
