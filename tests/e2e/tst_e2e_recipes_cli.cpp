#include "tests/e2e/KorvaneProcess.h"
#include "tests/e2e/SimPort.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRecipes = 20;
constexpr int kRecipeCount = 199;  // the controller's recipes; 21 to 199 hold no values here
constexpr int kParameterPauseMs = 500;
constexpr int kFinishedPauseMs = 1000;

// Controller A's recipes 1 to 20, one to three values each, with an empty value in the
// middle of recipe 3 and at the end of recipe 11, a recipe with no values (5), and a byte
// outside ASCII (10): the file and the line carry bytes, not text.
const QList<QByteArrayList> kValuesA = {
    {"350", "12"},
    {"100.5"},
    {"7", "", "-3"},  // 3
    {"0.45"},
    {},  // 5
    {"1500", "X"},
    {"2", "45", "6.5"},
    {"abc"},
    {"10", "20"},
    {"\xB0"
     "C"},           // 10
    {"1", "2", ""},  // 11
    {"99", "0"},
    {"-1"},
    {"3"},
    {"8", "250"},
    {"5", "6", "7"},
    {"42"},
    {"11", "x1"},
    {"600"},
    {"30", "31"},
};

// Controller B: the same number of values in every recipe (a controller fixes the length
// of its recipes and refuses a write past it) and a different value in every place: "r.p",
// which A holds nowhere, so also a value where A has an empty one, and an empty value in
// recipe 8, where A has one.
QByteArray valueOfB(int r, int p) {
    return r == 8 ? QByteArray() : QByteArray::number(r) + "." + QByteArray::number(p);
}

QList<QByteArrayList> valuesOfB() {
    QList<QByteArrayList> b;
    for (int r = 1; r <= kRecipes; ++r) {
        QByteArrayList values;
        for (int p = 1; p <= kValuesA[r - 1].size(); ++p)
            values << valueOfB(r, p);
        b << values;
    }
    return b;
}

// recipes.tsv of the simulator: "r<TAB>v1<TAB>v2..." for recipes 1 to 199, LF-ended.
QByteArrayList tsvLines(const QList<QByteArrayList>& values) {
    QByteArrayList lines;
    for (int r = 1; r <= kRecipeCount; ++r) {
        QByteArray line = QByteArray::number(r);
        if (r <= values.size())
            for (const QByteArray& v : values[r - 1])
                line += "\t" + v;
        lines << line;
    }
    return lines;
}

QByteArray tsvText(const QByteArrayList& lines) {
    return lines.join('\n') + "\n";
}

// Recipes.KVX as a backup of recipes 1 to 20 writes it: their lines, each ended CR LF.
QByteArray recipesKvx(const QByteArrayList& tsv) {
    return tsv.mid(0, kRecipes).join("\r\n") + "\r\n";
}

QByteArrayList recipeStatuses() {
    QByteArrayList out;
    for (int r = 1; r <= kRecipes; ++r)
        out << "Recipe " + QByteArray::number(r);
    return out;
}

// What the controller must hear, and how many 500 ms pauses that costs: a backup asks for
// parameters 1 to n + 1 of a recipe of n values (the last one answered "?12"), a restore
// writes each value once.
struct Traffic {
    qint64 bytes = 0;
    int exchanges = 0;

    void add(const QByteArray& command) {
        bytes += command.size() + 1;  // and its CR
        ++exchanges;
    }
};

QByteArray parameter(int r, int p) {
    return "#R " + QByteArray::number(r) + " " + QByteArray::number(p);
}

Traffic backupTraffic() {
    Traffic t;
    for (int r = 1; r <= kRecipes; ++r)
        for (int p = 1; p <= kValuesA[r - 1].size() + 1; ++p)
            t.add(parameter(r, p));
    return t;
}

Traffic restoreTraffic() {
    Traffic t;
    for (int r = 1; r <= kRecipes; ++r)
        for (int p = 1; p <= kValuesA[r - 1].size(); ++p)
            t.add(parameter(r, p) + " " + kValuesA[r - 1][p - 1]);
    return t;
}

}  // namespace

// `korvane recipes-backup` and `recipes-restore` as a script runs them, at the program's own
// timing (500 ms after every parameter command), between two simulated controllers: what
// one controller held, the other holds afterwards, through Recipes.KVX.
class TestE2eRecipesCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backupFromFirstController();
    void restoreIntoSecondController();

private:
    QString recipesFile() const { return QDir(m_backup).filePath("Recipes.KVX"); }
    QString tsv(const QString& state) const { return QDir(state).filePath("recipes.tsv"); }

    QTemporaryDir m_tmp;
    QString m_stateA;
    QString m_stateB;
    QString m_backup;
};

void TestE2eRecipesCli::initTestCase() {
    QVERIFY(m_tmp.isValid());
    m_stateA = m_tmp.filePath("controllerA");
    m_stateB = m_tmp.filePath("controllerB");
    m_backup = m_tmp.filePath("backup");
    QVERIFY(QDir().mkpath(m_stateA) && QDir().mkpath(m_stateB) && QDir().mkpath(m_backup));
    QVERIFY(writeWholeFile(tsv(m_stateA), tsvText(tsvLines(kValuesA))));
    QVERIFY(writeWholeFile(tsv(m_stateB), tsvText(tsvLines(valuesOfB()))));
}

void TestE2eRecipesCli::backupFromFirstController() {
    const QString report = m_tmp.filePath("reportA.txt");
    SimProcess sim;
    const SimPort port;
    QVERIFY2(port.start(sim, {"--fast", "--state", m_stateA, "--report", report}),
             sim.standardError().constData());
    QElapsedTimer clock;
    clock.start();

    const KorvaneResult r = runKorvane(
        port.args(sim) + QStringList{"--dir", m_backup, "recipes-backup", "--max", "20", "--yes"},
        QProcessEnvironment::systemEnvironment(), {}, 60000);

    const qint64 elapsed = clock.elapsed();
    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.lines(), recipeStatuses() << "Backup complete");
    QCOMPARE(r.exitCode, 0);
    const QByteArrayList a = tsvLines(kValuesA);
    QCOMPARE(readWholeFile(recipesFile()), recipesKvx(a));
    // Nothing asked twice, no recipe past 20, and every pause waited in full.
    QVERIFY(sim.stop());
    const Traffic expected = backupTraffic();
    QCOMPARE(readSimReport(report).received, expected.bytes);
    QVERIFY2(elapsed >= qint64(expected.exchanges) * kParameterPauseMs,
             QByteArray::number(elapsed).constData());
    QCOMPARE(readWholeFile(tsv(m_stateA)), tsvText(a));
}

void TestE2eRecipesCli::restoreIntoSecondController() {
    const QByteArrayList a = tsvLines(kValuesA);
    if (readWholeFile(recipesFile()) != recipesKvx(a))
        QSKIP("needs the backup of the test before");
    const QByteArrayList before = tsvLines(valuesOfB());
    QCOMPARE(readWholeFile(tsv(m_stateB)), tsvText(before));
    for (int r = 1; r <= kRecipes; ++r) {
        const QByteArrayList valuesA = a[r - 1].split('\t');
        const QByteArrayList valuesB = before[r - 1].split('\t');
        QCOMPARE(valuesB.size(), valuesA.size());
        for (int p = 1; p < valuesA.size(); ++p)
            QVERIFY2(valuesB[p] != valuesA[p], before[r - 1].constData());
    }
    const QString report = m_tmp.filePath("reportB.txt");
    SimProcess sim;
    const SimPort port;
    QVERIFY2(port.start(sim, {"--fast", "--state", m_stateB, "--report", report}),
             sim.standardError().constData());
    QElapsedTimer clock;
    clock.start();

    const KorvaneResult r =
        runKorvane(port.args(sim) + QStringList{"--dir", m_backup, "recipes-restore"},
                   QProcessEnvironment::systemEnvironment(), {}, 60000);

    const qint64 elapsed = clock.elapsed();
    QVERIFY2(r.finished, r.err.constData());
    // The first line names the file that goes into the controller; nothing is asked.
    QCOMPARE(r.lines(),
             QByteArrayList{"Restoring from " + programPath(QDir(m_backup).filePath("Recipes.KVX"))}
                 << recipeStatuses() << "Finished"
                 << "Successful restore");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(sim.stop());
    // One write per value (the recipe without values sends none), every pause in full.
    const Traffic expected = restoreTraffic();
    QCOMPARE(readSimReport(report).received, expected.bytes);
    QVERIFY2(elapsed >= qint64(expected.exchanges) * kParameterPauseMs + kFinishedPauseMs,
             QByteArray::number(elapsed).constData());
    const QByteArrayList after = readWholeFile(tsv(m_stateB)).split('\n');
    QCOMPARE(after.mid(0, kRecipes), a.mid(0, kRecipes));
    QCOMPARE(after.mid(kRecipes, kRecipeCount - kRecipes), before.mid(kRecipes));
}

QTEST_GUILESS_MAIN(TestE2eRecipesCli)
#include "tst_e2e_recipes_cli.moc"
