// The window with the real Full backup against korvane-sim on its pseudo-terminal: the
// overwrite question comes up on the window and its answer decides whether anything is sent.
// The controller's waits are shortened; the exchange itself is the real one.
#include "SimProcess.h"
#include "StateFixture.h"
#include "Texts.h"
#include "WindowBench.h"

#include <QLabel>
#include <QPushButton>

class TestAppFullBackup : public QObject {
    Q_OBJECT

private slots:
    void overwriteQuestion_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("OK overwrites") << QMessageBox::Ok;
        QTest::newRow("Cancel keeps the old backup") << QMessageBox::Cancel;
    }

    void overwriteQuestion() {
        QFETCH(QMessageBox::StandardButton, answer);
        StateFixture controller;
        QTemporaryDir scratch;
        const QString report = scratch.filePath(QStringLiteral("report.txt"));
        SimProcess sim;
        QVERIFY2(sim.start({QStringLiteral("--state"), controller.path(), QStringLiteral("--fast"),
                            QStringLiteral("--report"), report}),
                 sim.standardError().constData());

        WindowBench bench;
        bench.setPortDevice(1, sim.device());
        bench.options.timing.afterSectionRead = 100;
        bench.options.timing.afterError = 10;
        const QString work = QString::fromStdString(bench.path("work").string());
        WindowBench::writeFile(work + QStringLiteral("/1.KVX"), "old backup\r\n");
        FrmMain& w = bench.start();
        QVERIFY(bench.dialogs.shown.empty());
        QCOMPARE(w.portState().ComPort, 1);

        bench.dialogs.answers = {answer};
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        QVERIFY(ended.wait(60000));

        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const Dialogs::Message& asked = bench.dialogs.shown.front().message;
        QCOMPARE(asked.text, QString::fromLatin1(texts::kOverwriteQuestion.data(),
                                                 texts::kOverwriteQuestion.size()));
        QCOMPARE(asked.icon, QMessageBox::Critical);
        QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
        auto* status = bench.find<QLabel>("LblStatus");

        if (answer == QMessageBox::Cancel) {
            QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Declined);
            QCOMPARE(status->text(), QString());
            QCOMPARE(WindowBench::readFile(work + QStringLiteral("/1.KVX")),
                     QByteArray("old backup\r\n"));
            QVERIFY(!QFile::exists(work + QStringLiteral("/2.KVX")));
            // Nothing reached the controller.
            QVERIFY2(WindowBench::readFile(report).contains("received 0\n"),
                     WindowBench::readFile(report).constData());
            return;
        }
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        QCOMPARE(status->text(), QStringLiteral("Successful backup"));
        for (int n = 1; n <= 9; ++n) {
            QCOMPARE(WindowBench::readFile(work + QStringLiteral("/%1.KVX").arg(n)),
                     StateFixture::section(n));
        }
    }
};

QTEST_MAIN(TestAppFullBackup)
#include "tst_app_fullbackup.moc"
