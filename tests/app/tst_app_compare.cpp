// "Compare with backup…" in the window against korvane-sim on its pseudo-terminal: the real
// comparison runs on the link thread, its result comes up in one message through the dialogs
// and its summary stays on the status line. The controller's waits are shortened; the
// exchange itself is the real one.
#include "tests/app/WindowBench.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class TestAppCompare : public QObject {
    Q_OBJECT

private slots:
    void fullModeComparesTheBackupFolder();
    void recipesModeAsksTheHighestRecipe();
};

// The controller of StateFixture with section 6 sent with one byte changed ("S6" as "S#"),
// against a folder holding what the controller holds, but no 4.KVX.
void TestAppCompare::fullModeComparesTheBackupFolder() {
    StateFixture controller;
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--state"), controller.path(), QStringLiteral("--fast"),
                        QStringLiteral("--corrupt-section"), QStringLiteral("6")}),
             sim.standardError().constData());
    WindowBench bench;
    bench.setPortDevice(1, sim.device());
    bench.options.timing.afterSectionRead = std::chrono::milliseconds(100);
    const QString work = QString::fromStdString(bench.path("work").string());
    for (int n = 1; n <= 9; ++n)
        if (n != 4)
            WindowBench::writeFile(work + QStringLiteral("/%1.KVX").arg(n),
                                   StateFixture::section(n));
    FrmMain& w = bench.start();
    QCOMPARE(w.portState().ComPort, 1);
    const auto before = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QSignalSpy ended(&w, &FrmMain::transferEnded);
    bench.find<QAction>("MnuCompare")->trigger();
    // The interlock holds while it runs.
    QVERIFY(!bench.find<QWidget>("CmdBackUp")->isEnabled());
    QVERIFY(!bench.find<QAction>("MnuCompare")->isEnabled());
    QVERIFY(ended.wait(60000));

    QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Failed);
    const QString summary = QStringLiteral("Controller and backup differ in 2 sections");
    QCOMPARE(bench.find<QLabel>("LblStatus")->text(), summary);
    QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
    const Dialogs::Message& shown = bench.dialogs.shown.front().message;
    QCOMPARE(shown.text,
             QStringList({"Section 1: identical", "Section 2: identical", "Section 3: identical",
                          "Section 4: no backup file", "Section 5: identical",
                          "Section 6: differs at line 1", "  backup:     S6", "  controller: S#",
                          "Section 7: identical", "Section 8: identical", "Section 9: identical",
                          "", summary})
                 .join(QLatin1Char('\n')));
    QCOMPARE(shown.buttons, QMessageBox::Ok);
    QCOMPARE(shown.icon, QMessageBox::NoIcon);
    QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
    QVERIFY(bench.find<QAction>("MnuCompare")->isEnabled());
    // No file was written.
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(WindowBench::readFile(work + QStringLiteral("/6.KVX")), StateFixture::section(6));
}

// Recipes 1 to 3 of StateFixture's controller (10 20 30; "" 5; none) against a file whose
// recipe 2 holds 6 where the controller holds 5. The panel is asked first; Cancel there
// starts nothing.
void TestAppCompare::recipesModeAsksTheHighestRecipe() {
    StateFixture controller;
    QTemporaryDir scratch;
    const QString report = scratch.filePath(QStringLiteral("report.txt"));
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--state"), controller.path(), QStringLiteral("--fast"),
                        QStringLiteral("--report"), report}),
             sim.standardError().constData());
    WindowBench bench;
    bench.setPortDevice(1, sim.device());
    bench.options.timing.parameterReply = std::chrono::milliseconds(50);
    const QString work = QString::fromStdString(bench.path("work").string());
    WindowBench::writeFile(work + QStringLiteral("/Recipes.KVX"),
                           "1\t10\t20\t30\r\n2\t\t6\r\n3\r\n");
    FrmMain& w = bench.start();
    QCOMPARE(w.portState().ComPort, 1);
    auto* status = bench.find<QLabel>("LblStatus");

    bench.find<QRadioButton>("OptionRecipe")->click();
    bench.find<QAction>("MnuCompare")->trigger();
    QVERIFY(bench.find<QWidget>("FrameRecNum")->isVisible());
    bench.find<QPushButton>("CmdCancel")->click();
    QCOMPARE(status->text(), QStringLiteral("Compare cancelled"));
    QVERIFY(bench.find<QWidget>("FrameRecipeInfo")->isVisible());
    QVERIFY(WindowBench::readFile(report).contains("received 0\n"));

    bench.find<QAction>("MnuCompare")->trigger();
    QCOMPARE(status->text(), QString());
    bench.find<QLineEdit>("TextNum")->setText(QStringLiteral("3"));
    QSignalSpy ended(&w, &FrmMain::transferEnded);
    bench.find<QPushButton>("CmdOK")->click();
    QVERIFY(!bench.find<QWidget>("FrameRecNum")->isVisible());
    QVERIFY(ended.wait(30000));

    QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Failed);
    const QString summary = QStringLiteral("Controller and backup differ in 1 recipe");
    QCOMPARE(status->text(), summary);
    QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(bench.dialogs.shown.front().message.text,
             QStringList({"Recipe 1: identical", "Recipe 2: differs at parameter 2",
                          "  backup:     6", "  controller: 5", "Recipe 3: identical", "", summary})
                 .join(QLatin1Char('\n')));
    // The file is left as it was.
    QCOMPARE(WindowBench::readFile(work + QStringLiteral("/Recipes.KVX")),
             QByteArray("1\t10\t20\t30\r\n2\t\t6\r\n3\r\n"));
}

QTEST_MAIN(TestAppCompare)
#include "tst_app_compare.moc"
