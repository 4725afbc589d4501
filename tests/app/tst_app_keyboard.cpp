// The window by keyboard and what it tells without a click: the menus' access keys, the keys
// that switch the tabs, Enter in the New Folder box, the folder list's focus mark, Alt+O in a
// question; tidying the incomplete backups away; the caption while fast transfers are on, the
// backup folder used last, and a port lost while nothing runs.
#include "app/Dialogs.h"
#include "app/DirList.h"
#include "app/TabControl.h"
#include "app/TidyDialog.h"
#include "tests/app/WindowBench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

class TestAppKeyboard : public QObject {
    Q_OBJECT

private slots:
    void menusOpenWithAlt() {
        WindowBench bench;
        FrmMain& w = bench.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct Case {
            Qt::Key key;
            const char* menu;
        };
        for (const Case& c : {Case{Qt::Key_C, "MnuComPort"}, Case{Qt::Key_O, "MnuOptions"}}) {
            auto* menu = bench.find<QMenu>(c.menu);
            QVERIFY(menu);
            // The shown caption keeps its words; the letter after the ampersand is the key.
            QCOMPARE(QKeySequence::mnemonic(menu->title()), QKeySequence(Qt::ALT | c.key));
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
            QSignalSpy shown(menu, &QMenu::aboutToShow);
            w.activateWindow();
            QTest::keyClick(w.menuBar(), c.key, Qt::AltModifier);
            QTRY_COMPARE(shown.count(), 1);
            menu->close();
        }
        QAction* help = w.menuBar()->actions().at(2);
        QCOMPARE(QKeySequence::mnemonic(help->text()), QKeySequence(Qt::ALT | Qt::Key_H));
    }

    void keysSwitchTheTabs_data() {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("Ctrl+Tab") << (Qt::CTRL | Qt::Key_Tab) << 0 << 1;
        QTest::newRow("Ctrl+Tab, round") << (Qt::CTRL | Qt::Key_Tab) << 1 << 0;
        QTest::newRow("Ctrl+PageDown") << (Qt::CTRL | Qt::Key_PageDown) << 0 << 1;
        QTest::newRow("Ctrl+PageUp") << (Qt::CTRL | Qt::Key_PageUp) << 1 << 0;
        QTest::newRow("Ctrl+PageUp, round") << (Qt::CTRL | Qt::Key_PageUp) << 0 << 1;
        QTest::newRow("Ctrl+Shift+Tab") << (Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) << 1 << 0;
    }

    void keysSwitchTheTabs() {
        QFETCH(QKeyCombination, keys);
        QFETCH(int, from);
        QFETCH(int, to);
        WindowBench bench;
        FrmMain& w = bench.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* tabs = bench.find<TabControl>("SSTab1");
        tabs->setCurrentIndex(from);
        // From a text box, which takes most keys for itself.
        QWidget* focus = from == 0 ? static_cast<QWidget*>(bench.find<QLineEdit>("TextNewDir"))
                                   : static_cast<QWidget*>(bench.find<QPushButton>("CmdMixLog"));
        w.activateWindow();
        focus->setFocus();
        QTest::keyClick(focus, keys.key(), keys.keyboardModifiers());
        QCOMPARE(tabs->currentIndex(), to);
    }

    void enterInTheNewFolderBoxMakesIt() {
        WindowBench bench;
        bench.options.timing.newFolderPause = std::chrono::milliseconds(1);
        FrmMain& w = bench.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* box = bench.find<QLineEdit>("TextNewDir");
        const std::size_t messages = bench.dialogs.shown.size();  // the start-up's, about ports
        w.activateWindow();
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("plant 7"));
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(std::filesystem::is_directory(bench.path("work") / "plant 7"));
        QCOMPARE(bench.dialogs.shown.size(), messages);
    }

    // The focused list draws a dotted frame, in the text colour, round the entry the arrow
    // keys move from; without the focus there is none.
    void folderListShowsItsFocus() {
        WindowBench bench;
        FrmMain& w = bench.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = bench.find<DirList>("DirBackup");
        QListWidgetItem* current = list->currentItem();
        QVERIFY(current);
        const QRect entry = list->visualItemRect(current);
        const int left = entry.left() + current->data(DirList::kLevelRole).toInt() * 10;
        const QRgb text = list->palette().color(QPalette::Text).rgb();
        // The frame's top edge: every other pixel in the text colour.
        const auto framePixels = [&] {
            const QImage shot = list->viewport()->grab().toImage();
            int count = 0;
            for (int x = left; x < entry.right(); ++x)
                count += shot.pixel(x, entry.top()) == text ? 1 : 0;
            return count;
        };
        w.activateWindow();
        bench.find<QLineEdit>("TextNewDir")->setFocus();
        QTRY_VERIFY(!list->hasFocus());
        QCOMPARE(framePixels(), 0);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(framePixels() >= (entry.right() - left) / 3);
    }

    // In a question Alt+O answers OK, and only OK carries the key.
    void altOAnswersOkInAQuestion() {
        QtDialogs dialogs;
        QWidget parent;
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QString okText;
        QString cancelText;
        int looks = 0;
        QTimer presser;
        presser.setInterval(10);
        connect(&presser, &QTimer::timeout, &parent, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that never comes up is taken down by the test's own bound below.
            if (!box) {
                if (++looks > 500)
                    presser.stop();
                return;
            }
            presser.stop();
            okText = box->button(QMessageBox::Ok)->text();
            cancelText = box->button(QMessageBox::Cancel)->text();
            QTest::keyClick(box, Qt::Key_O, Qt::AltModifier);
            // Had Alt+O done nothing, Esc answers Cancel, so the test ends either way.
            QTimer::singleShot(200, box, [box] { box->reject(); });
        });
        presser.start();
        QVERIFY(dialogs.confirm(&parent, QStringLiteral("Press OK to overwrite")));
        QCOMPARE(okText, QStringLiteral("&OK"));
        QVERIFY(!cancelText.contains(QLatin1Char('&')));
    }

    // While Options -> Fast transfers is on, the caption says so.
    void captionSaysFastTransfers() {
        WindowBench bench({}, "[Settings]\r\nFastTransfers=1\r\n");
        FrmMain& w = bench.start();
        const QString plain = QStringLiteral("Korvane Utility (QT4815 V1.1)");
        QCOMPARE(w.windowTitle(), plain + QStringLiteral(" - fast transfers"));
        auto* fast = bench.find<QAction>("MnuFastTransfers");
        fast->trigger();
        QCOMPARE(w.windowTitle(), plain);
        fast->trigger();
        QCOMPARE(w.windowTitle(), plain + QStringLiteral(" - fast transfers"));
    }

    // The next start opens the folder used last while it is there, else the working folder.
    void startsInTheFolderUsedLast_data() {
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("still there") << true;
        QTest::newRow("gone") << false;
    }

    void startsInTheFolderUsedLast() {
        QFETCH(bool, stillThere);
        WindowBench bench;
        const auto plant = bench.path("plant 7");
        std::filesystem::create_directory(plant);
        bench.start();
        bench.window->findChild<DirList*>(QStringLiteral("DirBackup"))->setPath(plant);
        QCOMPARE(bench.window->backupFolder(), plant);
        QVERIFY(bench.window->close());
        bench.window.reset();
        if (!stillThere)
            std::filesystem::remove(plant);

        FrmMain& again = bench.start();
        QCOMPARE(again.backupFolder(), stillThere ? plant : bench.path("work"));
        QCOMPARE(bench.find<DirList>("DirBackup")->path(), stillThere ? plant : bench.path("work"));
    }

    // Options -> "Tidy incomplete backups…": the ticked folder goes to the trash, the other
    // stays, and a message says what went.
    void tidyIncompleteBackups() {
        WindowBench bench;
        const QString data = bench.dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        const auto work = bench.path("work");
        for (const char* name :
             {"Incomplete backup 2026-12-17 140109", "Incomplete backup 2026-12-18 140109"}) {
            std::filesystem::create_directory(work / name);
            WindowBench::writeFile(QString::fromStdString((work / name / "1.KVX").string()),
                                   "line\r\n");
        }
        FrmMain& w = bench.start();
        bench.dialogs.shown.clear();
        bench.find<QAction>("MnuTidy")->trigger();
        auto* dialog = w.findChild<TidyDialog*>();
        QVERIFY(dialog);
        QTreeWidget* list = dialog->list();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0),
                 QStringLiteral("Incomplete backup 2026-12-17 140109"));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("1"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("2026-12-17 14:01:09"));
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // Space ticks the current row; OK takes it away.
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(1));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        dialog->findChild<QPushButton*>(QStringLiteral("TidyOk"))->click();
        QVERIFY(std::filesystem::exists(work / "Incomplete backup 2026-12-17 140109"));
        QVERIFY(!std::filesystem::exists(work / "Incomplete backup 2026-12-18 140109"));
        QVERIFY(std::filesystem::exists(std::filesystem::path(data.toStdString()) / "Trash" /
                                        "files" / "Incomplete backup 2026-12-18 140109"));
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(bench.dialogs.shown[0].message.text,
                 QStringLiteral("1 incomplete backup moved to the trash"));
        if (before.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", before);
    }

    // An adapter pulled while nothing runs is told at once, with no click.
    void portLostWhileIdle() {
        WindowBench bench({3});
        bench.options.timing.portLook = std::chrono::milliseconds(20);
        FrmMain& w = bench.start();
        auto* status = bench.find<QLabel>("LblStatus");
        QVERIFY(status->text().startsWith(QStringLiteral("Com 3 open")));
        bench.peers[3]->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(
            status->text(),
            QStringLiteral("Com 3 connection lost - check the cable, then choose the port again"),
            5000);
        QVERIFY(!w.exchangeRunning());
    }
};

QTEST_MAIN(TestAppKeyboard)
#include "tst_app_keyboard.moc"
