/*
 * Runs `korvane compare`, `compare-recipes` and `restore --verify` against korvane-sim and checks
 * their status lines, exit codes and what they leave on disk. initTestCase writes the shared
 * fixtures once into m_tmp: a nine-section controller state, a matching backup, a backup without
 * 4.KVX, and a controller holding other content in every section. Each Run pairs one simulator
 * with one `korvane` process; start launches both and finish collects the result, so
 * fullComparisons starts all four Runs before finishing any and their waits overlap. The recipe
 * and empty-folder tests make their own folders under m_tmp.
 */
#include "tests/e2e/KorvaneProcess.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Section n of the controller and of its backup. Section 6 is three plain lines, so that the
// simulator's changed byte (the middle one, a blank, becomes '#') lands where the test can
// name it.
QByteArray sectionBytes(int n) {
    if (n == 6)
        return "first line\r\nmiddle line\r\nlast line\r\n";
    // Other sections hold a tab, two non-text bytes and an empty line; for n = 3 the first line is
    // "SECTION 3" and the value is 33.
    return "SECTION " + QByteArray::number(n) + "\r\nvalue\t" + QByteArray::number(n * 11) +
           "\x01\xB0\r\n\r\nend\r\n";
}

// What the simulator sends for a read-section command.
QByteArray sectionReply(int n) {
    // The reply frames the section: a name line, its byte count, then the bytes between bracket
    // lines. For n = 6 the bytes are 12 + 13 + 11 = 36, giving "Section 6\r\n36
    // bytes\r\n[\r\n…]\r\n".
    const QByteArray bytes = sectionBytes(n);
    return "Section " + QByteArray::number(n) + "\r\n" + QByteArray::number(bytes.size()) +
           " bytes\r\n[\r\n" + bytes + "]\r\n";
}

// Writes one file per section number, named by putting n into `pattern`'s %1, and stops with false
// at the first folder or file that cannot be written.
bool writeSections(const QString& folder, const QString& pattern, const QList<int>& sections,
                   QByteArray (*content)(int)) {
    if (!QDir().mkpath(folder))
        return false;
    for (const int n : sections)
        if (!writeWholeFile(QDir(folder).filePath(pattern.arg(n)), content(n)))
            return false;
    return true;
}

QByteArray oldSection(int n) {
    return "OLD " + QByteArray::number(n) + "\r\n";
}

// Each section read prints its two progress lines first, then whatever the comparison reports for
// it.
QByteArrayList sectionLines(int n, const QByteArrayList& results) {
    return QByteArrayList{"Receiving data " + QByteArray::number(n),
                          "Received data " + QByteArray::number(n)}
           << results;
}

QByteArray identical(int n) {
    return "Section " + QByteArray::number(n) + ": identical";
}

// A simulated controller and `korvane` run against it, side by side with the other runs:
// each Full read costs 5 s a section, so the runs of one test wait at the same time.
struct Run {
    SimProcess sim;
    QProcess korvane;

    // The simulator must be up first, because its device name goes on korvane's command line; if
    // it fails, korvane is never started.
    bool start(const QStringList& simArgs, const QStringList& korvaneArgs) {
        if (!sim.start(simArgs))
            return false;
        startKorvane(korvane, QStringList{"--device", sim.device()} << korvaneArgs,
                     QProcessEnvironment::systemEnvironment(), {});
        return korvane.waitForStarted();
    }
    // Counts as finished only when the exit is normal and within the timeout; otherwise the
    // process is killed and awaited, so the exit code and output below are always read from an
    // ended process.
    KorvaneResult finish(int timeoutMs) {
        KorvaneResult r;
        r.finished =
            korvane.waitForFinished(timeoutMs) && korvane.exitStatus() == QProcess::NormalExit;
        if (!r.finished) {
            korvane.kill();
            korvane.waitForFinished();
        }
        r.exitCode = korvane.exitCode();
        r.out = korvane.readAllStandardOutput();
        r.err = korvane.readAllStandardError();
        return r;
    }
};

}  // namespace

// `korvane compare`, `compare-recipes` and `restore --verify` against korvane-sim at the
// program's own timing. The four Full runs go side by side (about 65 s in all).
class TestE2eCompare : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fullComparisons();
    void recipeComparison();
    void nothingToCompareWith();

private:
    QString path(const char* name) const { return m_tmp.filePath(QString::fromLatin1(name)); }

    // Shared by every slot and removed with the test object, so fixtures from initTestCase are
    // still there for each test.
    QTemporaryDir m_tmp;
};

void TestE2eCompare::initTestCase() {
    QVERIFY(m_tmp.isValid());
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QVERIFY(writeSections(path("controller"), "section-%1.dat", all, sectionBytes));
    QVERIFY(writeSections(path("backup"), "%1.KVX", all, sectionBytes));
    QVERIFY(writeSections(path("without4"), "%1.KVX", {1, 2, 3, 5, 6, 7, 8, 9}, sectionBytes));
    QVERIFY(writeSections(path("old"), "section-%1.dat", all, oldSection));
}

void TestE2eCompare::fullComparisons() {
    // Identical; section 6 sent with a byte changed and 4.KVX missing; a controller that
    // stops answering in the middle of section 3; a restore into a controller that answers
    // "!" to every section write and stores nothing.
    const qint64 silentAfter = sectionReply(1).size() + sectionReply(2).size() + 20;
    // All four start before any is finished, so their per-section reads run at the same time.
    Run same, changed, stops, drops;
    const QStringList fast{"--fast", "--state"};
    QVERIFY2(
        same.start(fast + QStringList{path("controller")}, {"--dir", path("backup"), "compare"}),
        same.sim.standardError().constData());
    QVERIFY2(changed.start(fast + QStringList{path("controller"), "--corrupt-section", "6"},
                           {"--dir", path("without4"), "compare"}),
             changed.sim.standardError().constData());
    QVERIFY2(stops.start(fast + QStringList{path("controller"), "--silent-after",
                                            QString::number(silentAfter)},
                         {"--dir", path("backup"), "compare"}),
             stops.sim.standardError().constData());
    QVERIFY2(drops.start(fast + QStringList{path("old"), "--drop-section-writes"},
                         {"--dir", path("backup"), "restore", "--verify"}),
             drops.sim.standardError().constData());

    const KorvaneResult r1 = same.finish(120000);
    QVERIFY2(r1.finished, r1.err.constData());
    QByteArrayList expected;
    for (int n = 1; n <= 9; ++n)
        expected << sectionLines(n, {identical(n)});
    QCOMPARE(r1.lines(), expected << "Controller and backup identical");
    QCOMPARE(r1.exitCode, 0);

    const KorvaneResult r2 = changed.finish(120000);
    QVERIFY2(r2.finished, r2.err.constData());
    expected.clear();
    for (int n = 1; n <= 9; ++n) {
        // With no 4.KVX the section is never read, so it gets one line and no progress lines.
        if (n == 4)
            expected << "Section 4: no backup file";
        else if (n == 6)
            expected << sectionLines(6, {"Section 6: differs at line 2",
                                         "  backup:     middle line", "  controller: middle#line"});
        else
            expected << sectionLines(n, {identical(n)});
    }
    QCOMPARE(r2.lines(), expected << "Controller and backup differ in 2 sections");
    QCOMPARE(r2.exitCode, 1);

    const KorvaneResult r3 = stops.finish(120000);
    QVERIFY2(r3.finished, r3.err.constData());
    // Section 3 got a Receiving line but no Received line; the compare stops there and reports no
    // later sections.
    expected = sectionLines(1, {identical(1)})
               << sectionLines(2, {identical(2)}) << "Receiving data 3"
               << "Error - no response"
               << "Section 3: Error - no response"
               << "Compare incomplete - section 3 could not be read";
    QCOMPARE(r3.lines(), expected);
    QCOMPARE(r3.exitCode, 1);

    // A longer limit: this run writes all nine sections and then reads them all back.
    const KorvaneResult r4 = drops.finish(180000);
    QVERIFY2(r4.finished, r4.err.constData());
    expected = {"Restoring from " + path("backup").toLocal8Bit()};
    for (int n = 1; n <= 9; ++n)
        expected << "Sending data " + QByteArray::number(n) << "Sent data " + QByteArray::number(n);
    expected << "Successful restore";
    // Every section still holds the old content, so each differs at its first line: the backup's
    // first line against "OLD n".
    for (int n = 1; n <= 9; ++n) {
        const QByteArray first = n == 6 ? "first line" : "SECTION " + QByteArray::number(n);
        expected << sectionLines(
            n, {"Section " + QByteArray::number(n) + ": differs at line 1",
                "  backup:     " + first, "  controller: OLD " + QByteArray::number(n)});
    }
    QCOMPARE(r4.lines(),
             expected << "Restore not verified: controller and backup differ in 9 sections");
    QCOMPARE(r4.exitCode, 1);
    // The simulator dropped every write, so the controller state still holds the old sections.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(QDir(path("old")).filePath(QStringLiteral("section-%1.dat").arg(n))),
                 oldSection(n));
}

// A value changed, a recipe whose file line has a parameter fewer, and a recipe missing from
// the file; recipes.tsv of the simulator, Recipes.KVX of the backup.
void TestE2eCompare::recipeComparison() {
    const QString state = path("recipes-controller");
    const QString backup = path("recipes-backup");
    QVERIFY(QDir().mkpath(state) && QDir().mkpath(backup));
    // Four recipes: 1 has values 10 and 20, 2 has 5, 6 and 7, 3 has one value, 4 has one. The file
    // changes recipe 1's second value, ends recipe 2 one value early and leaves out recipe 3, so
    // three recipes differ and recipe 4 matches.
    QVERIFY(
        writeWholeFile(QDir(state).filePath("recipes.tsv"), "1\t10\t20\n2\t5\t6\t7\n3\t1\n4\t9\n"));
    const QByteArray file = "1\t10\t21\r\n2\t5\t6\r\n4\t9\r\n";
    QVERIFY(writeWholeFile(QDir(backup).filePath("Recipes.KVX"), file));

    Run run;
    QVERIFY2(
        run.start({"--fast", "--state", state}, {"--dir", backup, "compare-recipes", "--max", "4"}),
        run.sim.standardError().constData());
    const KorvaneResult r = run.finish(60000);

    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.lines(),
             QByteArrayList({"Recipe 1", "Recipe 1: differs at parameter 2", "  backup:     21",
                             "  controller: 20", "Recipe 2", "Recipe 2: differs at parameter 3",
                             "  backup:     (no value: the recipe ends before it)",
                             "  controller: 7", "Recipe 3: missing in file", "Recipe 4",
                             "Recipe 4: identical", "Controller and backup differ in 3 recipes"}));
    QCOMPARE(r.exitCode, 1);
    // Comparing must leave the backup file as it was and add nothing to the folder.
    QCOMPARE(readWholeFile(QDir(backup).filePath("Recipes.KVX")), file);
    QCOMPARE(QDir(backup).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"Recipes.KVX"});
}

// Nothing to compare with is a folder problem: exit 2, and nothing reaches the controller.
void TestE2eCompare::nothingToCompareWith() {
    const QString empty = path("empty");
    const QString report = path("report-empty.txt");
    QVERIFY(QDir().mkpath(empty));
    // compare-recipes also needs --max; each command gets its own simulator and run.
    for (const char* command : {"compare", "compare-recipes"}) {
        Run run;
        QStringList args{"--dir", empty, QString::fromLatin1(command)};
        if (QByteArray(command) == "compare-recipes")
            args << "--max"
                 << "3";
        // The simulator's report records how much it received, so the test can show the controller
        // was never addressed.
        QVERIFY(run.start({"--fast", "--state", path("controller"), "--report", report}, args));
        const KorvaneResult r = run.finish(20000);
        QVERIFY2(r.finished, r.err.constData());
        // The two commands word their folder message differently.
        QCOMPARE(r.lines(), QByteArrayList{QByteArray(command) == "compare"
                                               ? "BackUp Files not found - please check directory"
                                               : "Backup File not found - please check directory"});
        QCOMPARE(r.exitCode, 2);
        // Stopped before the report is read.
        QVERIFY(run.sim.stop());
        // Zero received: the folder check failed before anything was sent.
        QCOMPARE(readSimReport(report).received, 0);
    }
}

QTEST_GUILESS_MAIN(TestE2eCompare)
#include "tst_e2e_compare.moc"
