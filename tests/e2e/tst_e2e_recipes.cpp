#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"
#include "tests/support/RecordingView.h"

#include "port/SerialLink.h"
#include "protocol/PortLine.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"
#include "report/Texts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

constexpr int kRecipes = 20;

// The simulator's recipes 1..count as the lines of its recipes.tsv (LF-ended).
QList<QByteArray> simRecipes(const QString& stateDir, int count) {
    QList<QByteArray> lines = readWholeFile(QDir(stateDir).filePath("recipes.tsv")).split('\n');
    return lines.mid(0, count);
}

}  // namespace

// Recipes backed up from one simulated controller and restored into another. The real
// procedures run over the real link on the simulator's pseudo-terminal; only the 500 ms
// parameter pause is cut to 60 ms (the simulator answers at once with --fast), so the
// 800 or so exchanges stay around a minute.
class TestE2eRecipes : public QObject {
    Q_OBJECT

private slots:
    void backupThenRestoreIntoFreshController();
};

void TestE2eRecipes::backupThenRestoreIntoFreshController() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString stateA = tmp.filePath("controller-a");
    const QString stateB = tmp.filePath("controller-b");
    const QString backupDir = tmp.filePath("backup");
    QVERIFY(QDir().mkpath(backupDir));

    Timing timing = Timing::production();
    timing.parameterReply = std::chrono::milliseconds(60);
    RecordingView view;
    view.folder = std::filesystem::path(backupDir.toStdString());

    // 1. Back up recipes 1..20 of controller A.
    SimProcess simA;
    QVERIFY2(simA.start({"--state", stateA, "--seed", "1", "--fast"}), simA.standardError());
    {
        SerialLink link;
        std::string error;
        QVERIFY2(link.open(simA.device().toStdString(), &error), error.c_str());
        link.setReplySilence(timing.replySilence);
        PortLine line(link);
        Transfer t{line, view, timing};
        t.folder = view.folder;
        QCOMPARE(backupRecipes(t, kRecipes), Outcome::Success);
        QCOMPARE(view.lastStatus(), std::string(texts::kBackupComplete));
    }
    QVERIFY(simA.stop());
    const QList<QByteArray> original = simRecipes(stateA, kRecipes);
    QCOMPARE(original.size(), kRecipes);
    const QByteArray backup = readWholeFile(QDir(backupDir).filePath("Recipes.KVX"));
    QCOMPARE(backup, original.join("\r\n") + "\r\n");

    // 2. A fresh controller with other values: restore into it.
    SimProcess simB;
    QVERIFY2(simB.start({"--state", stateB, "--seed", "2", "--fast"}), simB.standardError());
    QVERIFY2(simRecipes(stateB, kRecipes) != original, "the two seeds must differ to prove it");
    {
        SerialLink link;
        std::string error;
        QVERIFY2(link.open(simB.device().toStdString(), &error), error.c_str());
        link.setReplySilence(timing.replySilence);
        PortLine line(link);
        Transfer t{line, view, timing};
        t.folder = view.folder;
        QCOMPARE(restoreRecipes(t), Outcome::Success);
        QCOMPARE(view.lastStatus(), std::string(texts::kSuccessfulRestore));
    }
    QVERIFY(simB.stop());

    // 3. B's recipes 1..20 are now A's.
    QCOMPARE(simRecipes(stateB, kRecipes), original);
}

QTEST_GUILESS_MAIN(TestE2eRecipes)
#include "tst_e2e_recipes.moc"
