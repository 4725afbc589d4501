// `korvane --fast` against korvane-sim: recipe backups and restores in fast mode give the
// files, controller state and status lines of the default mode, also against a controller
// that thinks before it answers and one that ignores commands coming right after an answer;
// a silent controller fails with the default mode's texts. The default runs are the
// reference, kept small (eight parameter reads, three writes).
#include "KorvaneProcess.h"
#include "SimProcess.h"
#include "StateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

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

private:
    QString stateWith(const QByteArray& recipes);
    Run backup(const QStringList& simArgs, bool fast);
    Run restore(const QStringList& simArgs, bool fast);

    QTemporaryDir m_tmp;
    int m_folders = 0;
    Run m_defaultBackup;
    Run m_defaultRestore;
};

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
    QCOMPARE(fast.result.lines(), m_defaultBackup.result.lines());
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
    QCOMPARE(fast.result.lines(), m_defaultRestore.result.lines());
    QCOMPARE(fast.controller, m_defaultRestore.controller);
}

void TestE2eFast::silentControllerFailsAlike() {
    const Run standard = backup({"--silent"}, false);
    const Run fast = backup({"--silent"}, true);
    QVERIFY(standard.result.finished && fast.result.finished);
    QCOMPARE(standard.result.exitCode, 1);
    QCOMPARE(fast.result.exitCode, 1);
    QCOMPARE(fast.result.lines(),
             QByteArrayList({"Recipe 1", "no recipe file was written",
                             "Error - recipe 1 parameter 1 - Backup cancelled"}));
    QCOMPARE(fast.result.lines(), standard.result.lines());
    // It waited out the default wait and asked once more before giving up.
    QVERIFY2(fast.ms >= standard.ms, qPrintable(QString::number(fast.ms)));
}

QTEST_GUILESS_MAIN(TestE2eFast)
#include "tst_e2e_fast.moc"
