#include "tests/e2e/KorvaneProcess.h"
#include "tests/e2e/SimPort.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Two nightly downloads from a controller whose log grows between them, into one file, then
// korvane batches on that file: each batch once, in the controller's order, the CSV exactly
// the controller's fields. Real waits: two downloads of about 17 s each.
class TestE2eBatches : public QObject {
    Q_OBJECT

private slots:
    void twoDownloadsOfAGrowingLog();
};

namespace {

constexpr int kGrowth = 7;

const QByteArray kHeaderRow =
    "Recipe No.,Batch No.,Batch (kg),Target (%/L),Water Mode,Actual (L),Dry %,Final %,w/c,"
    "Trim (L),Error (L),Hand (L),2nd Shot (L),Dry-mix (s),Wet-1 (s),Wet-2 (s),Total (s),"
    "Alarms-1,Alarms-2,I/P-1,I/P-2,I/P-3,Time,Date\r\n";

// A controller's line as a CSV row: its fields without the blanks after the commas. The
// sample log's fields hold no comma, quote or line end, so none is quoted.
QByteArray csvRow(const QByteArray& line) {
    QByteArrayList fields = line.split(',');
    for (QByteArray& field : fields)
        field = field.trimmed();
    return fields.join(',') + "\r\n";
}

}  // namespace

void TestE2eBatches::twoDownloadsOfAGrowingLog() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString state = tmp.filePath("controller");
    SimProcess sim;
    const SimPort port;
    QVERIFY2(port.start(sim, {"--fast", "--state", state, "--seed", "4", "--grow-log",
                              QString::number(kGrowth)}),
             sim.standardError().constData());
    const QByteArrayList firstLog =
        readWholeFile(QDir(state).filePath("mixlog.txt")).chopped(1).split('\n');
    QVERIFY(firstLog.size() > 20);

    for (int night = 1; night <= 2; ++night) {
        const KorvaneResult r =
            runKorvane(port.args(sim) + QStringList{"mixlog", "--out", "KorvaneMixLog.txt"},
                       QProcessEnvironment::systemEnvironment(), tmp.path(), 60000);
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines().last(), QByteArray("Mix log captured"));
    }
    // The controller went on after the second download too: its log now holds two growths.
    const QByteArrayList log =
        readWholeFile(QDir(state).filePath("mixlog.txt")).chopped(1).split('\n');
    QVERIFY(sim.stop());
    QCOMPARE(log.size(), firstLog.size() + 2 * kGrowth);
    QCOMPARE(log.mid(0, firstLog.size()), firstLog);
    const QByteArrayList downloaded = log.mid(0, firstLog.size() + kGrowth);

    const KorvaneResult r = runKorvane({"batches", "KorvaneMixLog.txt", "--csv", "batches.csv"},
                                       QProcessEnvironment::systemEnvironment(), tmp.path(), 60000);
    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    const qsizetype first = firstLog.size();
    QCOMPARE(
        r.lines(),
        QByteArrayList(
            {"KorvaneMixLog.txt: 2 blocks, " + QByteArray::number(2 * first + kGrowth) +
                 " lines, " + QByteArray::number(first + kGrowth) + " batches, " +
                 QByteArray::number(first) + " repeats dropped, 0 unparsed lines",
             "CSV written: batches.csv (" + QByteArray::number(first + kGrowth) + " batches)"}));
    QByteArray expected = kHeaderRow;
    for (const QByteArray& line : downloaded)
        expected += csvRow(line);
    QCOMPARE(readWholeFile(tmp.filePath("batches.csv")), expected);

    // The same CSV on standard output, and a filter that keeps the first batch's recipe only.
    const QByteArray recipe = downloaded.first().split(',').first().trimmed();
    const KorvaneResult filtered =
        runKorvane({"batches", "KorvaneMixLog.txt", "--recipe", recipe, "--csv", "-"},
                   QProcessEnvironment::systemEnvironment(), tmp.path(), 60000);
    QVERIFY2(filtered.finished, filtered.err.constData());
    QCOMPARE(filtered.exitCode, 0);
    QByteArray expectedFiltered = kHeaderRow;
    for (const QByteArray& line : downloaded)
        if (line.split(',').first().trimmed() == recipe)
            expectedFiltered += csvRow(line);
    QCOMPARE(filtered.out, asLfText(expectedFiltered));
}

QTEST_GUILESS_MAIN(TestE2eBatches)
#include "tst_e2e_batches.moc"
