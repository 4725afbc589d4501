#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"
#include "tests/support/RecordingView.h"

#include "port/SerialLink.h"
#include "protocol/MixLog.h"
#include "protocol/PortLine.h"
#include "report/Texts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// A 20,000-byte mix log sent at line rate from the "*4" command on, while the download still
// waits its 10 seconds: about 9,600 bytes pile up before the first read, and every one of
// them must reach the file. Real timing throughout.
class TestE2eMixLog : public QObject {
    Q_OBJECT

private slots:
    void longLogAtLineRateArrivesWhole();
};

void TestE2eMixLog::longLogAtLineRateArrivesWhole() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString state = tmp.filePath("controller");
    const QString logFile = tmp.filePath("KorvaneMixLog.txt");

    SimProcess sim;
    QVERIFY2(sim.start({"--state", state, "--seed", "3", "--mixlog-bytes", "20000"}),
             sim.standardError());
    RecordingView view;
    MixLogHeader header;
    header.dateText = [] { return std::string("01/02/2025"); };
    header.timeText = [] { return std::string("10:11:12"); };
    {
        SerialLink link;
        std::string error;
        QVERIFY2(link.open(sim.device().toStdString(), &error), error.c_str());
        PortLine line(link);
        Transfer t{line, view, Timing::production()};
        t.folder = view.folder;
        QCOMPARE(downloadMixLog(t, logFile.toStdString(), header), Outcome::Success);
    }
    QVERIFY(sim.stop());
    QCOMPARE(view.lastStatus(), std::string(texts::kMixLogCaptured));

    const QByteArray simLog = readWholeFile(QDir(state).filePath("mixlog.txt"));
    QVERIFY(simLog.size() > 19000);
    QList<QByteArray> expected = simLog.split('\n');
    expected.removeLast();  // after the last LF
    const QList<QByteArray> lines = readWholeFile(logFile).split('\n');

    // Six header lines, the log, the empty line of the final silent read, nothing after.
    QCOMPARE(lines.size(), 6 + expected.size() + 2);
    QCOMPARE(lines[3], QByteArray("Mix Log created: 01/02/2025  10:11:12\r"));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(lines[6 + i], expected[i] + '\r');
    }
    QCOMPARE(lines[6 + expected.size()], QByteArray("\r"));
    // The column heading is the program's, written once: the controller sends none.
    const auto headings = std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
        return line.startsWith("Recipe No., Batch No.,");
    });
    QCOMPARE(headings, 1);
    QVERIFY(lines[5].startsWith("Recipe No., Batch No.,"));
    QCOMPARE(lines.last(), QByteArray());
}

QTEST_GUILESS_MAIN(TestE2eMixLog)
#include "tst_e2e_mixlog.moc"
