// The frame around the transfers: mode panels, the "Back-Up" and "Restore" clicks, the
// recipe-number panel, the mix log click, the interlock while a transfer runs on the link
// thread, the window staying live meanwhile, and closing during a transfer. The transfers
// here are the tests' own jobs, held on the link thread until the test lets them go.
#include "app/FolderName.h"
#include "form/FormTexts.h"
#include "report/Texts.h"
#include "tests/app/WindowBench.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>

#include <mutex>
#include <string>

namespace {

// Which job ran, and with what.
struct JobLog {
    // Guards `ran`, since jobs append from the link thread while the test reads names() on the GUI
    // thread.
    std::mutex mutex;
    QStringList ran;
    int maxRecipe = 0;
    std::filesystem::path mixLogFile;

    // Appends one job name under the lock.
    void add(const char* name) {
        std::lock_guard lock(mutex);
        ran << QString::fromLatin1(name);
    }
    // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
    QStringList names() {
        std::lock_guard lock(mutex);
        return ran;
    }
};

// Installs a job for each of the five transfers that records its name and returns Success at once.
// The lambdas keep `log` by reference, and each test declares its JobLog before its bench, so the
// log outlives the window's jobs.
void logAll(WindowBench& bench, JobLog& log) {
    bench.options.jobs.fullBackup = [&log](Transfer&) {
        log.add("fullBackup");
        return Outcome::Success;
    };
    bench.options.jobs.fullRestore = [&log](Transfer&) {
        log.add("fullRestore");
        return Outcome::Success;
    };
    // Keeps the maximum recipe number the panel passed on, for recipeNumberPanel and
    // recipeNumberByKeyboard to check.
    bench.options.jobs.recipeBackup = [&log](Transfer&, int max) {
        log.maxRecipe = max;
        log.add("recipeBackup");
        return Outcome::Success;
    };
    bench.options.jobs.recipeRestore = [&log](Transfer&) {
        log.add("recipeRestore");
        return Outcome::Success;
    };
    // Keeps the file the job was given. It is empty when the save dialog was cancelled, as the
    // save-as test checks.
    bench.options.jobs.mixLog = [&log](Transfer&, const std::filesystem::path& file) {
        log.mixLogFile = file;
        log.add("mixLog");
        return Outcome::Success;
    };
}

// What a user sees of the panels: which of the three are showing.
QStringList visiblePanels(const WindowBench& bench) {
    // isVisibleTo measures visibility against the window itself, so the answer reflects which
    // panel is shown within the window.
    QStringList out;
    for (const char* name : {"FrameFullInfo", "FrameRecNum", "FrameRecipeInfo"})
        if (bench.find<QWidget>(name)->isVisibleTo(bench.window.get()))
            out << name;
    return out;
}

// Dispatches on the name. "Full" and "Recipes" are the radio buttons, names starting "Mnu" are
// actions, and anything else is a push button by object name.
void click(const WindowBench& bench, const QString& what) {
    if (what == QLatin1String("Full") || what == QLatin1String("Recipes")) {
        auto* option =
            bench.find<QRadioButton>(what == QLatin1String("Full") ? "OptionFull" : "OptionRecipe");
        // On the round indicator: the rest of the box is not the button's.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    } else if (what.startsWith(QLatin1String("Mnu"))) {
        // Triggers the action directly, with no menu opened.
        bench.find<QAction>(qPrintable(what))->trigger();
    } else {
        // QAbstractButton::click does nothing on a disabled button, which the interlock test uses
        // to show that a disabled Restore starts nothing.
        bench.find<QPushButton>(qPrintable(what))->click();
    }
}

}  // namespace

// Each slot starts its own bench and supplies its own jobs, so no transfer ever reaches a real
// port here.
class TestAppFrame : public QObject {
    Q_OBJECT

private slots:
    // Each row is a click sequence and the panels expected afterwards. Back-Up in Recipes mode
    // opens the number panel; Full, Cancel or a second Recipes click closes it again.
    void modePanels_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("Recipes") << QStringList{"Recipes"} << QStringList{"FrameRecipeInfo"};
        QTest::newRow("Recipes, Full")
            << QStringList{"Recipes", "Full"} << QStringList{"FrameFullInfo"};
        QTest::newRow("Full") << QStringList{"Full"} << QStringList{"FrameFullInfo"};
        QTest::newRow("Recipes, Back-Up")
            << QStringList{"Recipes", "CmdBackUp"} << QStringList{"FrameRecNum"};
        QTest::newRow("Recipes, Back-Up, Full")
            << QStringList{"Recipes", "CmdBackUp", "Full"} << QStringList{"FrameFullInfo"};
        QTest::newRow("Recipes, Back-Up, Cancel")
            << QStringList{"Recipes", "CmdBackUp", "CmdCancel"} << QStringList{"FrameRecipeInfo"};
        QTest::newRow("Recipes, Back-Up, Recipes")
            << QStringList{"Recipes", "CmdBackUp", "Recipes"} << QStringList{"FrameRecipeInfo"};
    }

    void modePanels() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, visible);
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        bench.start();
        for (const QString& what : clicks)
            click(bench, what);
        QCOMPARE(visiblePanels(bench), visible);
        QVERIFY(log.names().isEmpty());  // the options and the panel start nothing
    }

    // The status line and the number box are emptied as the panel opens, so old text ("Successful
    // restore", "42") does not carry into the recipe backup.
    void recipesBackUpOnlyOpensThePanel() {
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        bench.start();
        auto* status = bench.find<QLabel>("LblStatus");
        status->setText(QStringLiteral("Successful restore"));
        bench.find<QLineEdit>("TextNum")->setText(QStringLiteral("42"));
        click(bench, "Recipes");
        click(bench, "CmdBackUp");
        QCOMPARE(status->text(), QString());
        QCOMPARE(bench.find<QLineEdit>("TextNum")->text(), QString());
        QCOMPARE(visiblePanels(bench), QStringList{"FrameRecNum"});
        // Both buttons are usable again at once.
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
        QVERIFY(!bench.window->exchangeRunning());
        // Gives a wrongly started job time to reach the log before it is checked.
        QTest::qWait(50);
        QVERIFY(log.names().isEmpty());
    }

    // Recipes Back-Up is absent here, since it opens the number panel instead of starting a
    // transfer (see recipesBackUpOnlyOpensThePanel).
    void buttonsStartTheirTransfer_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("job");
        QTest::newRow("Full Back-Up") << "Full"
                                      << "CmdBackUp"
                                      << "fullBackup";
        QTest::newRow("Full Restore") << "Full"
                                      << "CmdRestore"
                                      << "fullRestore";
        QTest::newRow("Recipes Restore") << "Recipes"
                                         << "CmdRestore"
                                         << "recipeRestore";
    }

    void buttonsStartTheirTransfer() {
        QFETCH(QString, mode);
        QFETCH(QString, button);
        QFETCH(QString, job);
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        FrmMain& w = bench.start();
        bench.find<QLabel>("LblStatus")->setText(QStringLiteral("old status"));
        // The mode is set first because what Back-Up and Restore start depends on it.
        click(bench, mode);
        // The spy is made before the click, so an ending that comes quickly is not missed.
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, button);
        // The status line is emptied and both buttons are disabled at once.
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(), QString());
        QVERIFY(!bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(!bench.find<QWidget>("CmdRestore")->isEnabled());
        QVERIFY(ended.wait(5000));
        QCOMPARE(log.names(), QStringList{job});
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(bench.find<QWidget>("CmdRestore")->isEnabled());
    }

    void longStatusInTheDetailsBox() {
        // A status longer than the line: the line shows it fitted, in its own font; the
        // tooltip holds it whole, and a click opens the details box, whose Copy copies it.
        WindowBench bench({1});
        const QString deep = bench.dir.path() + QStringLiteral(
                                                    "/plants/north/a folder with a long name/"
                                                    "Plant 7/Backups/Incomplete backup");
        // The job reports a Stopped end whose text names a deep kept folder, which is longer than
        // the status line can show.
        bench.options.jobs.fullBackup = [deep](Transfer& t) {
            RunEvent stopped = events::end(Ending::Stopped, Outcome::Cancelled,
                                           texts::receivedKeptIn(deep.toStdString()) + "; " +
                                               std::string(texts::kPreviousBackupUnchanged));
            stopped.kept = deep.toStdString();
            t.view.report(stopped);
            return Outcome::Cancelled;
        };
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QVERIFY(ended.wait(5000));
        auto* status = bench.find<QLabel>("LblStatus");
        const QString whole = status->toolTip();
        QVERIFY(whole.startsWith(QString::fromStdString(std::string(texts::kStopped))));
        QVERIFY(whole.contains(deep));
        QVERIFY(status->text() != whole);
        QVERIFY(!status->text().contains(deep));
        // The status line keeps its own 9-point font rather than shrinking the text to fit.
        QCOMPARE(status->font().pointSizeF(), 9.0);

        QTest::mouseClick(status, Qt::LeftButton);
        QDialog* details = nullptr;
        // Polled, since the details box may come up after the click has returned.
        QTRY_VERIFY((details = w.findChild<QDialog*>(QStringLiteral("StatusDetails"))) != nullptr);
        auto* text = details->findChild<QPlainTextEdit*>(QStringLiteral("TextDetails"));
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), whole);
        QVERIFY(text->isReadOnly());
        // Emptied first, so the compare proves that Copy is what put the text there.
        QGuiApplication::clipboard()->clear();
        details->findChild<QPushButton*>(QStringLiteral("CmdCopy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);
        details->findChild<QPushButton*>(QStringLiteral("CmdClose"))->click();
        QTRY_VERIFY(w.findChild<QDialog*>(QStringLiteral("StatusDetails")) == nullptr);
    }

    void windowStaysLiveWhileATransferWaits() {
        // The dots advance and GUI timers keep firing while the link thread is busy;
        // everything is counted in ticks, not times.
        HeldJob held;
        WindowBench bench({2});
        // Dots every 10 ms, so several appear within the QTRY waits.
        bench.options.timing.dotInterval = std::chrono::milliseconds(10);
        // The held job reports Receiving 1 of 9, which the status line shows as "Receiving data 1
        // of 9".
        bench.options.jobs.fullBackup = held.job(events::progress(Step::Receiving, 1, 9));
        FrmMain& w = bench.start();
        int ticks = 0;
        QTimer guiTimer;
        connect(&guiTimer, &QTimer::timeout, [&] { ++ticks; });
        guiTimer.start(5);

        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QTRY_VERIFY(held.started);
        auto* status = bench.find<QLabel>("LblStatus");
        const QString shown = QStringLiteral("Receiving data 1 of 9");
        QTRY_VERIFY(status->text().startsWith(shown + QStringLiteral("...")));
        // Everything after the step text is dots.
        QVERIFY(status->text().mid(shown.size()).count(QLatin1Char('.')) ==
                status->text().size() - shown.size());
        QTRY_VERIFY(ticks >= 10);
        QVERIFY(held.started);  // all of it happened while the job was still waiting
        QVERIFY(!bench.find<QWidget>("CmdBackUp")->isEnabled());

        held.release = true;
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        // The dots have stopped with the job.
        QCOMPARE(status->text(), QStringLiteral("Successful backup"));
        // Five dot intervals: unchanged text afterwards shows the dot timer stopped when the job
        // ended.
        QTest::qWait(50);
        QCOMPARE(status->text(), QStringLiteral("Successful backup"));
    }

    void interlockWhileATransferRuns_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("Full backup") << "CmdBackUp";
        QTest::newRow("restore") << "CmdRestore";
        QTest::newRow("mix log") << "CmdMixLog";
        QTest::newRow("recipe backup") << "CmdOK";
        QTest::newRow("compare with backup") << "MnuCompare";
    }

    // Every job that a row can start holds, so whichever control is clicked leaves a transfer
    // running for the checks.
    void interlockWhileATransferRuns() {
        QFETCH(QString, start);
        HeldJob held;
        WindowBench bench({2, 6});
        bench.options.jobs.fullBackup = held.job();
        bench.options.jobs.fullRestore = held.job();
        bench.options.jobs.compareFull = held.job();
        // These two jobs take extra arguments, so they are wrapped to drop them before calling the
        // held job.
        bench.options.jobs.recipeBackup = [&held](Transfer& t, int) { return held.job()(t); };
        bench.options.jobs.mixLog = [&held](Transfer& t, const std::filesystem::path&) {
            return held.job()(t);
        };
        // An answer ready for the save dialog, so the mix log row goes on past its file name and
        // starts the job.
        bench.dialogs.saveAnswer = bench.dir.filePath(QStringLiteral("log.txt"));
        FrmMain& w = bench.start();
        // CmdOK is only reached through the recipe panel: Recipes, then Back-Up, then a number.
        if (start == QLatin1String("CmdOK")) {
            click(bench, "Recipes");
            click(bench, "CmdBackUp");
            bench.find<QLineEdit>("TextNum")->setText(QStringLiteral("3"));
        }
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, start);
        QTRY_VERIFY(held.started);

        // Nothing that would start a second exchange or change the port is usable...
        for (const char* name : {"CmdBackUp", "CmdRestore", "CmdOK", "CmdMixLog"})
            QVERIFY2(!bench.find<QWidget>(name)->isEnabled(), name);
        // All ten port actions are off while the transfer runs.
        for (int i = 0; i < 10; ++i)
            QVERIFY(
                !bench.find<QAction>(qPrintable(QStringLiteral("MnuCom%1").arg(i)))->isEnabled());
        QVERIFY(!bench.find<QAction>("MnuCompare")->isEnabled());
        // ...while the folder chooser, the options, the tabs and Help are.
        for (const char* name : {"Drive1", "DirBackup", "TextNewDir", "CmdNewDir", "OptionFull",
                                 "OptionRecipe", "SSTab1", "CmdCancel"})
            QVERIFY2(bench.find<QWidget>(name)->isEnabled(), name);
        QVERIFY(bench.find<QAction>("MnuHelp")->isEnabled());
        // Switching tabs still works mid-transfer, and the second tab's frame comes up.
        auto* tabs = bench.find<QWidget>("SSTab1")->findChild<QTabBar*>();
        tabs->setCurrentIndex(1);
        QVERIFY(bench.find<QWidget>("Frame3")->isVisible());
        tabs->setCurrentIndex(0);
        // The mode can still be changed while the transfer runs.
        click(bench, "Recipes");
        QVERIFY(bench.find<QRadioButton>("OptionRecipe")->isChecked());
        // A click on a disabled control starts nothing.
        bench.find<QPushButton>("CmdRestore")->click();
        // Still one run: the disabled Restore started nothing.
        QCOMPARE(held.runs.load(), 1);

        held.release = true;
        QVERIFY(ended.wait(5000));
        for (const char* name : {"CmdBackUp", "CmdRestore", "CmdOK", "CmdMixLog"})
            QVERIFY2(bench.find<QWidget>(name)->isEnabled(), name);
        QVERIFY(bench.find<QAction>("MnuCompare")->isEnabled());
        // Only the ports that opened come back.
        for (int i = 0; i < 10; ++i) {
            const bool found = i == 1 || i == 5;
            QCOMPARE(
                bench.find<QAction>(qPrintable(QStringLiteral("MnuCom%1").arg(i)))->isEnabled(),
                found);
        }
        QCOMPARE(held.runs.load(), 1);
    }

    void folderChangeAppliesToTheNextRun() {
        // The job notes the folder it was given and waits; a double-click in the folder list
        // meanwhile is the next run's folder, and the line under the list keeps the run's.
        std::mutex mutex;
        std::vector<std::filesystem::path> seen;
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
        WindowBench bench({1});
        QDir(bench.dir.path()).mkpath(QStringLiteral("work/Site B"));
        // Records the folder each run was given, then waits until the test releases it or the line
        // is cancelled, so a bench torn down early does not leave it waiting.
        bench.options.jobs.fullBackup = [&](Transfer& t) {
            {
                std::lock_guard lock(mutex);
                seen.push_back(t.folder);
            }
            started = true;
            while (!release && !t.line.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Outcome::Success;
        };
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QTRY_VERIFY(started);

        auto* list = bench.find<QListWidget>("DirBackup");
        const QList<QListWidgetItem*> items =
            list->findItems(QStringLiteral("Site B"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        const QPoint at = list->visualItemRect(items.front()).center();
        // A double-click during the run changes the backup folder at once; it takes effect for the
        // next run.
        WindowBench::doubleClick(list->viewport(), at);
        QCOMPARE(w.backupFolder(), bench.path("work") / "Site B");
        auto* line = bench.find<QLabel>("LblBackupFolder");
        // The label under the list keeps the running transfer's folder until the run ends.
        QVERIFY(!line->text().contains(QStringLiteral("Site B")));
        release = true;
        QVERIFY(ended.wait(5000));
        // Polled, since the label catches up only after the run has ended.
        QTRY_VERIFY(line->text().contains(QStringLiteral("Site B")));
        started = false;
        click(bench, "CmdBackUp");
        QVERIFY(ended.wait(5000));
        // Both runs have ended, but the lock is still taken to read what the link thread wrote.
        std::lock_guard lock(mutex);
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[0], bench.path("work"));
        QCOMPARE(seen[1], bench.path("work") / "Site B");
    }

    void statusBytesShownAsLatin1() {
        WindowBench bench({1});
        bench.options.jobs.fullRestore = [](Transfer& t) {
            RunEvent unusual = events::failure(Cause::UnusualResponse);
            unusual.which = 2;
            unusual.answer = "\xC9t\xE9";
            t.view.report(unusual);
            return Outcome::Failed;
        };
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdRestore");
        QVERIFY(ended.wait(5000));
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Unusual response - Section 2: \u00C9t\u00E9"));
    }

    void overwriteQuestionAskedOnTheWindow_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("OK") << QMessageBox::Ok << true;
        QTest::newRow("Cancel") << QMessageBox::Cancel << false;
    }

    // confirmOverwrite holds the link thread until the GUI thread has asked the question, and the
    // bench's dialogs answer with the queued button.
    void overwriteQuestionAskedOnTheWindow() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, confirmed);
        // Atomic, since the job writes it on the link thread and the test reads it on the GUI
        // thread.
        std::atomic<int> result{-1};
        WindowBench bench({1});
        bench.options.jobs.fullBackup = [&](Transfer& t) {
            result = t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion)) ? 1 : 0;
            // A "no" ends the job as Declined; either way the buttons are usable again afterwards.
            return result ? Outcome::Success : Outcome::Declined;
        };
        FrmMain& w = bench.start();
        bench.dialogs.answers = {answer};
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QVERIFY(ended.wait(5000));
        QCOMPARE(result.load(), confirmed ? 1 : 0);
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const Dialogs::Message& asked = bench.dialogs.shown.front().message;
        // The question shown is the job's text with kKeptInHistory appended.
        QCOMPARE(asked.text, QString::fromLatin1(texts::kOverwriteQuestion.data(),
                                                 texts::kOverwriteQuestion.size()) +
                                 QString::fromUtf8(formtexts::kKeptInHistory));
        QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.defaultButton, QMessageBox::Cancel);
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
    }

    // Accepted numbers run from 1 to 199. Blanks are trimmed, and "13.5" rounds to 14. "0", "200"
    // and "-5" read as numbers but fall outside the range, while "40000" counts as invalid rather
    // than out of range.
    void recipeNumberPanel_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::addColumn<int>("max");
        const QString invalid = QStringLiteral("Error: invalid recipe number");
        const QString range =
            QStringLiteral("Error: Maximum recipe number must be between 1 and 199");
        QTest::newRow("1") << "1" << QString() << 1;
        QTest::newRow("199") << "199" << QString() << 199;
        QTest::newRow("blanks around 12") << " 12 " << QString() << 12;
        QTest::newRow("13.5") << "13.5" << QString() << 14;
        QTest::newRow("0") << "0" << range << 0;
        QTest::newRow("200") << "200" << range << 0;
        QTest::newRow("-5") << "-5" << range << 0;
        QTest::newRow("abc") << "abc" << invalid << 0;
        QTest::newRow("empty") << "" << invalid << 0;
        QTest::newRow("too large for 16 bits") << "40000" << invalid << 0;
    }

    void recipeNumberPanel() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, max);
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        FrmMain& w = bench.start();
        click(bench, "Recipes");
        click(bench, "CmdBackUp");
        bench.find<QLineEdit>("TextNum")->setText(typed);
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdOK");
        // On a rejected number there is one plain OK message, and the panel stays open.
        if (!message.isEmpty()) {
            QCOMPARE(bench.dialogs.texts(), QStringList{message});
            const Dialogs::Message& shown = bench.dialogs.shown.front().message;
            QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(shown.icon, QMessageBox::NoIcon);
            // The panel stays open with its text; nothing runs.
            QCOMPARE(visiblePanels(bench), QStringList{"FrameRecNum"});
            QCOMPARE(bench.find<QLineEdit>("TextNum")->text(), typed);
            QVERIFY(!w.exchangeRunning());
            QVERIFY(log.names().isEmpty());
            return;
        }
        // An accepted number closes the panel and starts the recipe backup at once.
        QCOMPARE(visiblePanels(bench), QStringList{"FrameRecipeInfo"});
        QVERIFY(!bench.find<QWidget>("CmdBackUp")->isEnabled());
        QVERIFY(!bench.find<QWidget>("CmdRestore")->isEnabled());
        QVERIFY(ended.wait(5000));
        QCOMPARE(log.names(), QStringList{"recipeBackup"});
        QCOMPARE(log.maxRecipe, max);
        QVERIFY(bench.dialogs.shown.empty());
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
    }

    void recipePanelCancel() {
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        bench.start();
        click(bench, "Recipes");
        click(bench, "CmdBackUp");
        click(bench, "CmdCancel");
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Recipe Backup Cancelled"));
        QCOMPARE(visiblePanels(bench), QStringList{"FrameRecipeInfo"});
        QTest::qWait(50);
        QVERIFY(log.names().isEmpty());
    }

    // An empty answer is a cancelled dialog. The label keeps "earlier.txt", but the job still
    // runs, given an empty path, as the test's checks on `given` show.
    void mixLogDownload_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("label");
        QTest::newRow("a file") << "/var/log/korvane/today.txt"
                                << "/var/log/korvane/today.txt";
        QTest::newRow("cancelled") << ""
                                   << "earlier.txt";
    }

    void mixLogDownload() {
        QFETCH(QString, answer);
        QFETCH(QString, label);
        HeldJob held;
        // "unset" lets the final check prove the job replaced it, even when the expected path is
        // empty.
        std::filesystem::path given = "unset";
        WindowBench bench({1});
        bench.options.jobs.mixLog = [&](Transfer& t, const std::filesystem::path& file) {
            given = file;
            return held.job()(t);
        };
        FrmMain& w = bench.start();
        auto* fileLabel = bench.find<QLabel>("LblMixLogFile");
        fileLabel->setText(QStringLiteral("earlier.txt"));
        bench.find<QLabel>("LblStatus")->setText(QStringLiteral("old"));
        bench.dialogs.saveAnswer = answer;
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdMixLog");
        QCOMPARE(bench.dialogs.saveAsked, 1);
        // The dialog opens in the backup folder, offering "KorvaneMixLog" with the "(*.txt)"
        // filter.
        QCOMPARE(bench.dialogs.saveFolder, textFromPath(w.backupFolder()));
        QCOMPARE(bench.dialogs.saveDefaultName, QStringLiteral("KorvaneMixLog"));
        QCOMPARE(bench.dialogs.saveFilter, QStringLiteral("(*.txt)"));
        QCOMPARE(fileLabel->text(), label);
        QTRY_VERIFY(held.started);
        QVERIFY(!bench.find<QWidget>("CmdMixLog")->isEnabled());
        held.release = true;
        QVERIFY(ended.wait(5000));
        QCOMPARE(given, std::filesystem::path(answer.toStdString()));
        QVERIFY(bench.find<QWidget>("CmdMixLog")->isEnabled());
    }

    void saveAsDialogInTheBackupFolderWithReadableColumns() {
        // The real save-as dialog, as Qt draws it where the system has none of its own: it
        // opens in the backup folder (not the folder the program was started from) and its
        // columns show a long file name and every heading whole.
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        // No test dialogs, so the window uses Qt's own file dialog.
        bench.options.dialogs = nullptr;
        const QString longName = QStringLiteral("Mix log North Yard mixer 2 - 2025-01-02.txt");
        QDir(bench.dir.filePath(QStringLiteral("work"))).mkpath(QStringLiteral("Site A"));
        // A file with the long name inside "Site A", so the dialog's detail view has it to show
        // once it opens there.
        WindowBench::writeFile(bench.dir.filePath(QStringLiteral("work/Site A/")) + longName, "x");
        FrmMain& w = bench.start();
        // The backup folder moves away from the one the window started in.
        auto* folders = bench.find<QListWidget>("DirBackup");
        // MatchEndsWith finds the row whatever text precedes the name.
        const auto items = folders->findItems(QStringLiteral("Site A"), Qt::MatchEndsWith);
        QCOMPARE(items.size(), 1);
        WindowBench::doubleClick(folders->viewport(),
                                 folders->visualItemRect(items.front()).center());
        QTRY_COMPARE(w.backupFolder().filename(), std::filesystem::path("Site A"));

        QString openedIn;
        int nameWidth = -1;
        int nameNeeds = 0;
        int columnsWidth = 0;
        int viewWidth = 0;
        QStringList narrowHeadings;
        // Records where the dialog opened and how wide the name column is, compared with what the
        // long name needs. It also records the total width of the columns against the view, and
        // each heading wider than its column.
        auto measure = [&](QFileDialog* dialog) {
            openedIn = QDir(dialog->directory()).canonicalPath();
            auto* details = dialog->findChild<QTreeView*>();
            if (!details)
                return;
            QHeaderView* header = details->header();
            nameWidth = header->sectionSize(0);
            // The name, its icon and the margins round both.
            nameNeeds = details->fontMetrics().horizontalAdvance(longName) +
                        details->iconSize().width() + 8;
            columnsWidth = header->length();
            viewWidth = details->viewport()->width();
            narrowHeadings.clear();
            for (int c = 0; c < header->count(); ++c) {
                const QString heading = header->model()->headerData(c, Qt::Horizontal).toString();
                if (header->sectionSize(c) < header->fontMetrics().horizontalAdvance(heading))
                    narrowHeadings << heading;
            }
        };
        // exec blocks the test, so a 20 ms timer looks for the modal file dialog from within its
        // event loop.
        QTimer look;
        look.setInterval(20);
        QElapsedTimer since;
        connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!since.isValid())
                since.start();
            measure(dialog);
            // The folder is read in the background: give it time to be read and shown.
            const bool readable =
                nameWidth >= nameNeeds && columnsWidth <= viewWidth && narrowHeadings.isEmpty();
            // Measures again until the view is readable, or gives up after 3 s and lets the checks
            // below report the last measurement.
            if (!readable && since.elapsed() < 3000)
                return;
            look.stop();
            // Rejecting cancels the save, so the mix log job runs with an empty file name.
            dialog->reject();
        });
        look.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdMixLog");
        QVERIFY(ended.wait(5000));  // cancelled: the transfer ends at its file name
        QCOMPARE(openedIn, QDir(textFromPath(w.backupFolder())).canonicalPath());
        QVERIFY2(nameWidth >= nameNeeds,
                 qPrintable(QStringLiteral("name column %1 px, the name needs %2 px")
                                .arg(nameWidth)
                                .arg(nameNeeds)));
        // Every column in view, none pushed out past the right edge.
        QVERIFY2(columnsWidth <= viewWidth,
                 qPrintable(QStringLiteral("columns %1 px wide in a view of %2 px")
                                .arg(columnsWidth)
                                .arg(viewWidth)));
        QVERIFY2(narrowHeadings.isEmpty(), qPrintable(narrowHeadings.join(QLatin1Char(','))));
        QCOMPARE(log.names(), QStringList{QStringLiteral("mixLog")});
        // An empty path is what a cancelled save passes to the job.
        QCOMPARE(log.mixLogFile, std::filesystem::path());
    }

    // Only a Full restore leaves the controller inside a section when it is stopped; the close
    // question then says so before the user chooses.
    void closeQuestionDuringARestore_data() {
        // The two rows differ only in mode. A Full restore's question adds the warning about the
        // section being sent; a recipe restore gets the general text.
        QTest::addColumn<bool>("recipes");
        QTest::addColumn<QString>("question");
        QTest::newRow("Full restore")
            << false
            << QStringLiteral(
                   "A restore is still running. Stopping it leaves the section being "
                   "sent incomplete in the Korvane, which must then be switched off "
                   "and on before the next transfer.\nPress OK to stop it and close "
                   "the program, or Cancel to let it finish");
        QTest::newRow("Recipe restore")
            << true
            << QStringLiteral(
                   "A transfer is still running.\nPress OK to stop it and close the "
                   "program, or Cancel to let it finish");
    }

    void closeQuestionDuringARestore() {
        QFETCH(bool, recipes);
        QFETCH(QString, question);
        HeldJob held;
        WindowBench bench({2});
        bench.options.jobs.fullRestore = held.job();
        bench.options.jobs.recipeRestore = held.job();
        FrmMain& w = bench.start();
        if (recipes)
            click(bench, "Recipes");
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdRestore");
        QTRY_VERIFY(held.started);

        bench.dialogs.answers = {QMessageBox::Cancel};
        // close() returns false, since the question is asked and answered Cancel, so the window
        // stays.
        QVERIFY(!w.close());
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(bench.dialogs.shown.front().message.text, question);
        // Released, so the transfer ends before the bench is torn down.
        held.release = true;
        QVERIFY(ended.wait(5000));
    }

    void restoreNoticeBelowTheTabs() {
        // A restore an earlier run left unfinished: the line shows below the tabs at start,
        // in red, and the window has grown to hold it; a Full restore that ends well takes
        // both away. One that begins sending and fails brings them back.
        WindowBench bench({1}, "[Settings]\r\nRestoreUnfinished=1\r\n");
        // Atomic, since the test flips it on the GUI thread and the job reads it on the link
        // thread.
        std::atomic<bool> succeed{true};
        bench.options.jobs.fullRestore = [&succeed](Transfer& t) {
            t.view.report(events::progress(Step::Sending, 1, 9));
            if (!succeed) {
                t.view.report(events::end(Ending::IncompleteRestore, Outcome::Failed));
                return Outcome::Failed;
            }
            t.view.report(events::end(Ending::SuccessfulRestore, Outcome::Success));
            return Outcome::Success;
        };
        FrmMain& w = bench.start();
        auto* notice = bench.find<QLabel>("LblRestoreNotice");
        QWidget* client = w.centralWidget();
        // Expected client heights from the test's own numbers: 4965/15 is 331 pixels plain, and
        // (4965+510)/15 is 365 pixels with the notice.
        const int plainHeight = qRound(4965 / 15.0);
        const int grownHeight = qRound((4965 + 510) / 15.0);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QString::fromUtf8(formtexts::kRestoreUnfinishedNotice));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(client->height(), grownHeight);
        // Below the tabs, inside the window, wrapped rather than cut.
        const QRect tabs = bench.find<QWidget>("SSTab1")->geometry();
        QVERIFY(notice->geometry().top() >= tabs.bottom());
        QVERIFY(client->rect().contains(notice->geometry()));
        QVERIFY(notice->wordWrap());
        // The wrapped text needs no more height than the label has, so nothing is cut.
        QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());

        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdRestore");
        QVERIFY(ended.wait(5000));
        QVERIFY(!notice->isVisible());
        QTRY_COMPARE(client->height(), plainHeight);
        // The window itself shrinks back to its minimum size hint, not just the central widget.
        QTRY_COMPARE(w.height(), w.minimumSizeHint().height());

        // The second restore reports Sending and then an incomplete end, which brings the notice
        // back.
        succeed = false;
        click(bench, "CmdRestore");
        QVERIFY(ended.wait(5000));
        QVERIFY(notice->isVisible());
        QTRY_COMPARE(client->height(), grownHeight);
    }

    void stopAndKeys_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Stop clicked") << false;
        QTest::newRow("Esc") << true;
    }

    void stopAndKeys() {
        // Enter on a focused Back-Up presses it; Stop (or Esc) stops what it started.
        QFETCH(bool, byEscape);
        HeldJob held;
        WindowBench bench({2});
        bench.options.jobs.fullBackup = held.job(events::progress(Step::Receiving, 1, 9));
        FrmMain& w = bench.start();
        auto* stop = bench.find<QPushButton>("CmdStop");
        QVERIFY(!stop->isEnabled());
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        auto* backUp = bench.find<QPushButton>("CmdBackUp");
        backUp->setFocus();
        // Return on the focused Back-Up starts the backup as a click would.
        QTest::keyClick(backUp, Qt::Key_Return);
        QTRY_VERIFY(held.started);
        QVERIFY(stop->isEnabled());
        if (byEscape)
            QTest::keyClick(bench.find<QWidget>("DirBackup"), Qt::Key_Escape);
        else
            stop->click();
        QVERIFY(ended.wait(5000));
        // The held job saw the cancel, so Stop reached the link thread and the job did not simply
        // end on its own.
        QVERIFY(held.sawCancel);
        QVERIFY(!stop->isEnabled());
        QVERIFY(bench.dialogs.shown.empty());  // a backup stops without a question
        // Errors in red.
        QCOMPARE(bench.find<QLabel>("LblStatus")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
    }

    void recipeNumberByKeyboard() {
        // The number box has the focus when its panel opens; Esc leaves it, Enter is OK.
        JobLog log;
        WindowBench bench({1});
        logAll(bench, log);
        FrmMain& w = bench.start();
        // The window is activated, so focusWidget reports the number box when its panel opens.
        w.activateWindow();
        click(bench, "Recipes");
        click(bench, "CmdBackUp");
        auto* number = bench.find<QLineEdit>("TextNum");
        QCOMPARE(QApplication::focusWidget(), number);
        QTest::keyClick(number, Qt::Key_Escape);
        QCOMPARE(visiblePanels(bench), QStringList{"FrameRecipeInfo"});
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Recipe Backup Cancelled"));

        click(bench, "CmdBackUp");
        QCOMPARE(QApplication::focusWidget(), number);
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        // Typed into the box the panel emptied, so the backup gets exactly 3.
        QTest::keyClicks(number, QStringLiteral("3"));
        QTest::keyClick(number, Qt::Key_Return);
        QVERIFY(ended.wait(5000));
        QCOMPARE(log.names(), QStringList{"recipeBackup"});
        QCOMPARE(log.maxRecipe, 3);
    }

    void closingDuringATransfer_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("OK stops it and closes") << QMessageBox::Ok;
        QTest::newRow("Cancel lets it run") << QMessageBox::Cancel;
    }

    void closingDuringATransfer() {
        QFETCH(QMessageBox::StandardButton, answer);
        HeldJob held;
        WindowBench bench({2});
        bench.options.jobs.fullBackup = held.job();
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QTRY_VERIFY(held.started);

        bench.dialogs.answers = {answer};
        QVERIFY(!w.close());  // never closes at once while the transfer runs
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const Dialogs::Message& asked = bench.dialogs.shown.front().message;
        QVERIFY(asked.text.startsWith(QStringLiteral("A transfer is still running.")));
        QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // The close question uses the Critical icon with Cancel as the default.
        QCOMPARE(asked.icon, QMessageBox::Critical);
        QCOMPARE(asked.defaultButton, QMessageBox::Cancel);

        if (answer == QMessageBox::Ok) {
            // OK cancels the held job, ends the transfer as Cancelled and then hides the window.
            QVERIFY(ended.wait(5000));
            QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Cancelled);
            QVERIFY(held.sawCancel);
            QTRY_VERIFY(!w.isVisible());
            QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                     QStringLiteral("Transfer stopped by user"));
            return;
        }
        // 100 ms in which nothing may end or close after Cancel.
        QTest::qWait(100);
        QVERIFY(w.isVisible());
        QVERIFY(held.started);
        QVERIFY(ended.isEmpty());
        held.release = true;
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        QVERIFY(w.isVisible());
        // Once it has ended, closing asks nothing.
        QVERIFY(w.close());
        // Still the single question asked earlier.
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
    }

    void closeQuestionGoesWhenTheTransferEnds_data() {
        QTest::addColumn<bool>("realBox");
        QTest::newRow("the window's dialogs") << false;
        QTest::newRow("a real message box") << true;
    }

    void closeQuestionGoesWhenTheTransferEnds() {
        // The user asks to close, and the transfer ends on its own while "A transfer is still
        // running..." waits: the question goes away unanswered and the window closes, as the
        // user asked; the transfer was not stopped.
        QFETCH(bool, realBox);
        HeldJob held;
        WindowBench bench({2});
        bench.options.jobs.fullBackup = held.job();
        if (realBox)
            bench.options.dialogs = nullptr;  // QMessageBox::exec, as the program runs it
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        click(bench, "CmdBackUp");
        QTRY_VERIFY(held.started);

        QString seenUp;
        // Runs while the question is up. It records the question's text, releases the job and
        // spins until transferEnded inside the question's own wait.
        auto endTheTransfer = [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                seenUp = box->text();
            held.release = true;
            QVERIFY(ended.wait(5000));
        };
        // Should the question stay up, a real box would hold the test: take it down late,
        // and the checks below fail.
        QTimer rescue;
        if (realBox) {
            // A real box blocks in exec, so the ending is scheduled to fire 50 ms later from
            // inside it.
            QTimer::singleShot(50, &w, endTheTransfer);
            rescue.setSingleShot(true);
            connect(&rescue, &QTimer::timeout, [] {
                if (QWidget* box = QApplication::activeModalWidget())
                    box->close();
            });
            // 8 s is past the 5 s limit checked below, so a rescued box still fails the test.
            rescue.start(8000);
        } else {
            // The bench's dialogs call onShow as the question is put up, so the ending happens
            // while it waits.
            bench.dialogs.onShow = [&](const Dialogs::Message& m) {
                seenUp = m.text;
                endTheTransfer();
            };
        }
        QElapsedTimer answered;
        answered.start();
        QVERIFY(!w.close());
        QVERIFY2(answered.elapsed() < 5000, "the question stayed up after the transfer ended");
        QVERIFY(seenUp.startsWith(QStringLiteral("A transfer is still running.")));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.front().front().value<Outcome>(), Outcome::Success);
        QVERIFY(!held.sawCancel);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(), QStringLiteral("Successful backup"));
        if (!realBox) {
            // The unanswered question is recorded as withdrawn, and no second message followed it.
            QCOMPARE(bench.dialogs.withdrawn, QStringList{seenUp});
            QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        }
    }

    void endingWhileTheOverwriteQuestionWaits() {
        // The program ends (the window goes) while a transfer waits for its question and the
        // GUI thread has not asked it yet: the transfer gives the wait up as a "no" instead
        // of holding the link thread, and no question comes up afterwards.
        std::atomic<bool> asking{false};
        std::atomic<int> answered{-1};
        WindowBench bench({1});
        bench.options.jobs.fullBackup = [&](Transfer& t) {
            asking = true;
            answered = t.view.confirmOverwrite("Backup file already exists.") ? 1 : 0;
            return Outcome::Declined;
        };
        bench.start();
        click(bench, "CmdBackUp");
        // Wait without running the GUI thread's event loop, so the question stays queued.
        for (int i = 0; i < 400 && !asking; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY(asking);
        // Destroying the window while the question is still queued ends the job's wait as a "no",
        // so `answered` is 0 by the time this returns.
        bench.window.reset();
        QCOMPARE(answered.load(), 0);
        // Runs any events still queued, and no question may come up from them.
        QCoreApplication::processEvents();
        QVERIFY(bench.dialogs.shown.empty());
    }
};

QTEST_MAIN(TestAppFrame)
#include "tst_app_frame.moc"
