// The window with the real Full backup and Full restore against korvane-sim on its
// pseudo-terminal: the overwrite question comes up on the window and its answer decides
// whether anything is sent; a restore puts the nine files into the controller's memory.
// The controller's waits are shortened; the exchange itself is the real one.
#include "form/FormTexts.h"
#include "report/Texts.h"
#include "store/History.h"
#include "tests/app/WindowBench.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// Runs the main window against a simulator process on a pseudo-terminal and checks Full backup,
// Full restore and the refusal when no port is open. Each exchange test starts the simulator on a
// state fixture, wires its device to the bench as port 1, shortens some of the window's pauses,
// clicks a button and waits for transferEnded. The first argument of that signal is the Outcome.
// One scripted dialog answer decides the branch. After Cancel the files and the controller state
// stay as they were, and the simulator's report shows nothing received. After OK all nine sections
// are compared byte for byte.
class TestAppFullBackup : public QObject {
    Q_OBJECT

private slots:
    // One row per answer the overwrite question can get; overwriteQuestion takes its branch from
    // this column.
    void overwriteQuestion_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("OK overwrites") << QMessageBox::Ok;
        QTest::newRow("Cancel keeps the old backup") << QMessageBox::Cancel;
    }

    void overwriteQuestion() {
        QFETCH(QMessageBox::StandardButton, answer);
        StateFixture controller;
        QTemporaryDir scratch;
        // The simulator writes its report into this scratch file; the Cancel branch reads it back
        // to show that no data reached the controller.
        const QString report = scratch.filePath(QStringLiteral("report.txt"));
        SimProcess sim;
        // If the simulator fails to start, the test fails with the simulator's standard error as
        // the message.
        QVERIFY2(sim.start({QStringLiteral("--state"), controller.path(), QStringLiteral("--fast"),
                            QStringLiteral("--report"), report}),
                 sim.standardError().constData());

        WindowBench bench;
        // Port 1 is wired to the simulator's device, so the window opens it at start, as the
        // ComPort check below confirms.
        bench.setPortDevice(1, sim.device());
        // Shortens the pauses after each section read and after an error; the wait below allows 60
        // seconds for the whole exchange.
        bench.options.timing.afterSectionRead = std::chrono::milliseconds(100);
        bench.options.timing.afterError = std::chrono::milliseconds(10);
        const QString work = QString::fromStdString(bench.path("work").string());
        // An existing 1.KVX in the work folder is what makes the backup ask before overwriting;
        // the Cancel branch checks that its content is unchanged.
        WindowBench::writeFile(work + QStringLiteral("/1.KVX"), "old backup\r\n");
        FrmMain& w = bench.start();
        // The start-up raises no dialog, so after the click the overwrite question must be the
        // only entry in shown.
        QVERIFY(bench.dialogs.shown.empty());
        QCOMPARE(w.portState().ComPort, 1);

        // One scripted reply, which the overwrite question consumes.
        bench.dialogs.answers = {answer};
        // The spy is attached before the click so that it catches the transferEnded emission.
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        QVERIFY(ended.wait(60000));

        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const Dialogs::Message& asked = bench.dialogs.shown.front().message;
        // The expected text is the shared overwrite question, built from its data and size as
        // Latin-1, followed by the UTF-8 note about the history folder.
        QCOMPARE(asked.text, QString::fromLatin1(texts::kOverwriteQuestion.data(),
                                                 texts::kOverwriteQuestion.size()) +
                                 QString::fromUtf8(formtexts::kKeptInHistory));
        QCOMPARE(asked.icon, QMessageBox::Question);
        // Cancel is the default button, so pressing Enter does not overwrite the old backup.
        QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
        // In both branches the transfer buttons are usable again once the transfer has ended.
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
        auto* status = bench.find<QLabel>("LblStatus");

        if (answer == QMessageBox::Cancel) {
            // Declined, not Success or NotStarted: the old 1.KVX keeps its bytes and no 2.KVX is
            // created.
            QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Declined);
            QCOMPARE(status->text(), QStringLiteral("Backup cancelled"));
            QCOMPARE(WindowBench::readFile(work + QStringLiteral("/1.KVX")),
                     QByteArray("old backup\r\n"));
            QVERIFY(!QFile::exists(work + QStringLiteral("/2.KVX")));
            // Nothing reached the controller.
            QVERIFY2(WindowBench::readFile(report).contains("received 0\n"),
                     WindowBench::readFile(report).constData());
            return;
        }
        // On OK the backup ran to its end.
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        // Where it went and where the old set went (the one version under History), whole in
        // the tooltip, in the window's ordinary text colour.
        const QStringList versions =
            QDir(work + QStringLiteral("/History")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // A backup over an existing set leaves exactly one version folder under History.
        QCOMPARE(versions.size(), 1);
        // For example, with work at /tmp/b/work and version V, the tooltip is "Successful backup -
        // /tmp/b/work - previous set kept in History/V"; the label itself may be shortened, so
        // only its start is checked.
        const QString whole = QStringLiteral("Successful backup - ") + work +
                              QStringLiteral(" - previous set kept in History/") + versions.front();
        QCOMPARE(status->toolTip(), whole);
        // The line starts with the conclusion and keeps the end.
        QVERIFY(status->text().startsWith(QStringLiteral("Successful backup - ")));
        // The status is drawn in the window's own WindowText colour, not in a different colour.
        QCOMPARE(status->palette().color(QPalette::WindowText),
                 w.palette().color(QPalette::WindowText));
        // Each n.KVX must equal section n of the fixture, so every one of the nine sections read
        // from the simulator is checked.
        for (int n = 1; n <= 9; ++n) {
            QCOMPARE(WindowBench::readFile(work + QStringLiteral("/%1.KVX").arg(n)),
                     StateFixture::section(n));
        }
    }

    // No port found at start: every button that would talk to the controller says so, and
    // creates and sends nothing (a good backup in the folder stays as it was).
    void noPortOpen_data() {
        // Four rows; two of them click CmdRestore and differ only in whether OptionRecipe is
        // selected first.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("recipes");
        QTest::newRow("Full Back-Up") << QStringLiteral("CmdBackUp") << false;
        QTest::newRow("Full Restore") << QStringLiteral("CmdRestore") << false;
        QTest::newRow("Recipe Restore") << QStringLiteral("CmdRestore") << true;
        QTest::newRow("Download") << QStringLiteral("CmdMixLog") << false;
    }

    void noPortOpen() {
        QFETCH(QString, button);
        QFETCH(bool, recipes);
        // No device is set for any port, so the start finds none.
        WindowBench bench;  // no port opens
        const QString work = QString::fromStdString(bench.path("work").string());
        // Nine good sections plus a recipe file: the final listing must contain exactly these ten
        // names.
        for (int n = 1; n <= 9; ++n)
            WindowBench::writeFile(work + QStringLiteral("/%1.KVX").arg(n), "good\r\n");
        WindowBench::writeFile(work + QStringLiteral("/Recipes.KVX"), "1\t2\r\n");
        // Gives Download a file to save to, so a Download that did start would leave log.txt,
        // which the listing would reveal.
        bench.dialogs.saveAnswer = work + QStringLiteral("/log.txt");
        FrmMain& w = bench.start();
        // Clears the start-up message so that shown reflects only what the click does.
        bench.dialogs.shown.clear();  // "No Com Port found - please check"
        if (recipes)
            bench.find<QRadioButton>("OptionRecipe")->click();

        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>(qPrintable(button))->click();
        QVERIFY(ended.wait(10000));

        // NotStarted, unlike Declined, means the window refused before asking anything.
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::NotStarted);
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("No Com port open - choose a port in the Com Port menu"));
        QVERIFY(bench.dialogs.shown.empty());  // no question about overwriting anything
        // Dirs are listed too, so a History or incomplete-backup folder would also break the
        // comparison.
        QStringList files = QDir(work).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        files.sort();
        QCOMPARE(files, QStringList({"1.KVX", "2.KVX", "3.KVX", "4.KVX", "5.KVX", "6.KVX", "7.KVX",
                                     "8.KVX", "9.KVX", "Recipes.KVX"}));
        QCOMPARE(WindowBench::readFile(work + QStringLiteral("/1.KVX")), QByteArray("good\r\n"));
    }

    void restoreBranch_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("OK restores") << QMessageBox::Ok;
        QTest::newRow("Cancel keeps the controller as it is") << QMessageBox::Cancel;
    }

    void restoreBranch() {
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
        // Shortens the pauses after each section write and before each upload CR.
        bench.options.timing.afterSectionWrite = std::chrono::milliseconds(50);
        bench.options.timing.beforeUploadCr = std::chrono::milliseconds(1);
        const QString work = QString::fromStdString(bench.path("work").string());
        QByteArrayList files;
        // Each section n takes byte (b + n) % 256 for b in 0..255, skips CR and LF, and ends a
        // line after b = 63, 127, 191 and 255. Exactly two values are skipped, so each file is 254
        // + 8 = 262 bytes. For n = 1, b = 9 gives LF and b = 12 gives CR, and both are dropped.
        for (int n = 1; n <= 9; ++n) {
            // Every byte value but CR and LF, shifted per section, in CR LF lines.
            QByteArray content;
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>((b + n) % 256);
                if (c != '\r' && c != '\n')
                    content += c;
                if (b % 64 == 63)
                    content += "\r\n";
            }
            // Keeps each written content so that the controller's sections can be compared with it
            // at the end.
            files << content;
            WindowBench::writeFile(work + QStringLiteral("/%1.KVX").arg(n), content);
        }
        FrmMain& w = bench.start();
        QCOMPARE(w.portState().ComPort, 1);

        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.dialogs.answers = {answer};
        bench.find<QPushButton>("CmdRestore")->click();
        // Right after the click, before transferEnded, both transfer buttons are disabled, so a
        // second transfer cannot be started.
        QVERIFY(!bench.find<QWidget>("CmdRestore")->isEnabled());
        QVERIFY(!bench.find<QWidget>("CmdBackUp")->isEnabled());
        // Allows 120 seconds for uploading all nine sections.
        QVERIFY(ended.wait(120000));

        // The controller is overwritten only after the user said so.
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const Dialogs::Message& asked = bench.dialogs.shown.front().message;
        // The question, then how old the backup is: just made.
        const QString question =
            QStringLiteral(
                "Restore will overwrite the Korvane's memory with the backup in %1. "
                "Press OK to restore or Cancel to keep the Korvane as it is.\r\rThis "
                "backup was made %2 (")
                .arg(work, QString::fromStdString(
                               history::shownTime(*history::sectionSetTime(work.toStdString()))));
        QVERIFY2(asked.text.startsWith(question), qPrintable(asked.text));
        QVERIFY(asked.text.endsWith(QStringLiteral(" ago).")));
        QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
        // Exactly OK and Cancel are offered, with Cancel as the default.
        QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Declined);
            QCOMPARE(bench.find<QLabel>("LblStatus")->text(), QStringLiteral("Restore cancelled"));
            QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
            // After Cancel the simulator received nothing, and section 1 of the controller still
            // holds the fixture's data.
            QVERIFY2(WindowBench::readFile(report).contains("received 0\n"),
                     WindowBench::readFile(report).constData());
            QCOMPARE(WindowBench::readFile(controller.path() + QStringLiteral("/section-1.dat")),
                     StateFixture::section(1));
            return;
        }
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        // The success status names the folder the restore came from.
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Successful restore - ") + work);
        QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
        // Each section-n.dat must equal files[n - 1] byte for byte, high bytes and CR LF line ends
        // included.
        for (int n = 1; n <= 9; ++n) {
            QCOMPARE(
                WindowBench::readFile(controller.path() + QStringLiteral("/section-%1.dat").arg(n)),
                files.at(n - 1));
        }
    }
};

QTEST_MAIN(TestAppFullBackup)
#include "tst_app_fullbackup.moc"
