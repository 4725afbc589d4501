// "History…" in the Qt window: the dialog lists the backup folder's sets, "Show differences"
// brings up the comparison through the dialogs, and "Restore this version…" closes the list
// and asks the restore question naming the version's folder (answered Cancel: nothing sent).
#include "tests/app/WindowBench.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

class TestAppHistory : public QObject {
    Q_OBJECT

private slots:
    void listsShowsAndAsksBeforeRestoring();
};

void TestAppHistory::listsShowsAndAsksBeforeRestoring() {
    StateFixture controller;
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--state"), controller.path(), QStringLiteral("--fast")}),
             sim.standardError().constData());
    WindowBench bench;
    bench.setPortDevice(1, sim.device());
    const QString work = QString::fromStdString(bench.path("work").string());
    // The version folder's name is the label the list shows for it.
    const QString version = work + QStringLiteral("/History/2026-03-02 101500");
    QVERIFY(QDir().mkpath(version));
    for (int n = 1; n <= 9; ++n) {
        WindowBench::writeFile(work + QStringLiteral("/%1.KVX").arg(n),
                               n == 3 ? QByteArray("x\r\nnew\r\n") : QByteArray("same\r\n"));
        WindowBench::writeFile(version + QStringLiteral("/%1.KVX").arg(n),
                               n == 3 ? QByteArray("x\r\nold\r\n") : QByteArray("same\r\n"));
    }
    FrmMain& w = bench.start();
    QCOMPARE(w.portState().ComPort, 1);

    bench.find<QAction>("MnuHistory")->trigger();
    auto* list = bench.find<QTreeWidget>("HistoryList");
    QVERIFY(list);
    // Two rows: the current set, whose note names the changed section, then the older version,
    // noted "first".
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("current"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("section 3 changed"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("2026-03-02 101500"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("first"));

    // The selected row is the version that both Show differences and Restore this version act on.
    list->setCurrentItem(list->topLevelItem(1));
    bench.find<QPushButton>("CmdShowDifferences")->click();
    // The start-up showed no message, because port 1 opened, so the differences text is the only
    // entry.
    QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
    const QString shown = bench.dialogs.shown.front().message.text;
    QVERIFY2(shown.contains(QStringLiteral("Section 3: differs at line 2\n"
                                           "  2026-03-02 101500: old\n"
                                           "  current:           new")),
             qPrintable(shown));
    // The text ends with a count of the sections that differ, here one.
    QVERIFY(shown.endsWith(QStringLiteral("Versions differ in 1 section")));

    QSignalSpy ended(&w, &FrmMain::transferEnded);
    // Cancel to the restore question means nothing is sent, so the outcome must be Declined.
    bench.dialogs.answers = {QMessageBox::Cancel};
    bench.find<QPushButton>("CmdRestoreVersion")->click();
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Declined);
    QCOMPARE(bench.dialogs.shown.size(), std::size_t(2));
    const QString question = bench.dialogs.shown.back().message.text;
    // The folder appears in the question with native separators.
    QVERIFY2(question.contains(QDir::toNativeSeparators(version)), qPrintable(question));
    QVERIFY(question.startsWith(QStringLiteral("Restore will overwrite")));
    // The list closed when the restore was asked for.
    QTRY_VERIFY(!bench.find<QTreeWidget>("HistoryList"));
}

QTEST_MAIN(TestAppHistory)
#include "tst_app_history.moc"
