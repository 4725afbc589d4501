// Start-up and the "Com Port" menu: the window shows itself before the ports are probed, the
// menu follows what the link thread found and chose, a menu choice moves the check mark and
// reopens the port, and a port that fails or goes away is reported on the status line.
#include "tests/app/WindowBench.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>

#include <QPushButton>

#include <atomic>
#include <string>

namespace {

// Counts the window's paints from the GUI thread; read from the link thread.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QList<int> enabledPorts(const WindowBench& bench) {
    QList<int> out;
    for (int i = 0; i < 10; ++i)
        if (bench.find<QAction>(qPrintable(QStringLiteral("MnuCom%1").arg(i)))->isEnabled())
            out << i + 1;
    return out;
}

QList<int> checkedPorts(const WindowBench& bench) {
    QList<int> out;
    for (int i = 0; i < 10; ++i)
        if (bench.find<QAction>(qPrintable(QStringLiteral("MnuCom%1").arg(i)))->isChecked())
            out << i + 1;
    return out;
}

QAction* comItem(const WindowBench& bench, int port) {
    return bench.find<QAction>(qPrintable(QStringLiteral("MnuCom%1").arg(port - 1)));
}

}  // namespace

class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void windowPaintedBeforePortsAreProbed() {
        WindowBench bench({4});
        PaintCounter counter;
        std::atomic<int> paintsAtProbe{-1};
        bench.options.beforeProbe = [&] { paintsAtProbe = counter.paints.load(); };
        FrmMain& w = bench.build();
        w.installEventFilter(&counter);
        QSignalSpy done(&w, &FrmMain::startUpDone);
        w.Form_Load();
        QVERIFY(done.wait(5000));
        QVERIFY2(paintsAtProbe > 0, "ports probed before the window was painted");
    }

    void noPortFound() {
        // Nothing opens: one message over the visible window, no item enabled or checked,
        // and Port=1 written because the file held no port.
        WindowBench bench;
        bench.start();
        QCOMPARE(bench.dialogs.shown.size(), std::size_t(1));
        const FakeDialogs::Shown& shown = bench.dialogs.shown.front();
        QCOMPARE(shown.message.text, QStringLiteral("No Com Port found - please check"));
        QCOMPARE(shown.message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(shown.message.icon, QMessageBox::NoIcon);
        QVERIFY(shown.parentVisible);
        QVERIFY(enabledPorts(bench).isEmpty());
        QVERIFY(checkedPorts(bench).isEmpty());
        QCOMPARE(WindowBench::readFile(bench.configFile()), QByteArray("[Settings]\nPort=1\n"));
        // The window stays usable without a port.
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
    }

    void menuFollowsTheChoice_data() {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QByteArray>("configBefore");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QByteArray>("configAfter");
        QTest::newRow("no file, ports 3 and 5")
            << QList<int>{3, 5} << QByteArray() << 3 << QByteArray("[Settings]\nPort=3\n");
        QTest::newRow("stored 5 usable") << QList<int>{3, 5} << QByteArray("[Settings]\nPort=5\n")
                                         << 5 << QByteArray("[Settings]\nPort=5\n");
        QTest::newRow("stored abc") << QList<int>{2, 4} << QByteArray("[Settings]\nPort=abc\n") << 2
                                    << QByteArray("[Settings]\nPort=2\n");
        QTest::newRow("port 10 alone") << QList<int>{10} << QByteArray("[Settings]\nPort=10\n")
                                       << 10 << QByteArray("[Settings]\nPort=10\n");
    }

    void menuFollowsTheChoice() {
        QFETCH(QList<int>, open);
        QFETCH(QByteArray, configBefore);
        QFETCH(int, checked);
        QFETCH(QByteArray, configAfter);
        WindowBench bench(open, configBefore);
        bench.options.jobs.fullBackup = [](Transfer& t) {
            t.line.sendCommand("hello");
            t.line.WaitDrained();
            return Outcome::Success;
        };
        FrmMain& w = bench.start();
        QVERIFY(bench.dialogs.shown.empty());
        QCOMPARE(enabledPorts(bench), open);
        QCOMPARE(checkedPorts(bench), QList<int>{checked});
        QCOMPARE(WindowBench::readFile(bench.configFile()), configAfter);
        QCOMPARE(w.portState().ComPort, checked);

        // The chosen port is the one open on the link thread.
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(bench.peers[static_cast<std::size_t>(checked)]->readAvailable(),
                 std::string("hello\r"));
    }

    void menuChoiceMovesCheckAndReopens_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("another port") << 3 << 5;
        QTest::newRow("the checked port again") << 3 << 3;
    }

    void menuChoiceMovesCheckAndReopens() {
        QFETCH(int, from);
        QFETCH(int, to);
        WindowBench bench({3, 5}, "[Settings]\nPort=" + QByteArray::number(from) + "\n");
        bench.options.jobs.fullBackup = [](Transfer& t) {
            t.line.sendCommand("after");
            t.line.WaitDrained();
            return Outcome::Success;
        };
        FrmMain& w = bench.start();

        comItem(bench, to)->trigger();
        // The check mark has moved before the link thread answers.
        QCOMPARE(checkedPorts(bench), QList<int>{to});
        QVERIFY(w.exchangeRunning());
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(checkedPorts(bench), QList<int>{to});
        QCOMPARE(WindowBench::readFile(bench.configFile()),
                 "[Settings]\nPort=" + QByteArray::number(to) + "\n");
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Com %1 open (%2)")
                     .arg(to)
                     .arg(bench.peers[static_cast<std::size_t>(to)]->device()));

        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(bench.peers[static_cast<std::size_t>(to)]->readAvailable(),
                 std::string("after\r"));
    }

    void menuChoiceThatFailsToOpen() {
        // Port 5 opened at start-up but has gone when it is chosen.
        WindowBench bench({3, 5});
        FrmMain& w = bench.start();
        bench.peers[5]->hangUp();
        comItem(bench, 5)->trigger();
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Com 5 could not be opened"));
        QCOMPARE(checkedPorts(bench), QList<int>{5});
        QCOMPARE(WindowBench::readFile(bench.configFile()), QByteArray("[Settings]\nPort=5\n"));
        // The menu stays usable: going back to port 3 works.
        comItem(bench, 3)->trigger();
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(checkedPorts(bench), QList<int>{3});
    }

    void menuChoiceOfAPortInUse() {
        // Another program takes port 5 after start-up.
        WindowBench bench({3, 5});
        FrmMain& w = bench.start();
        SerialLink other;
        QVERIFY(other.open(bench.peers[5]->path()));
        comItem(bench, 5)->trigger();
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Com 5 is in use by another program"));
        // Once it lets go, the same item opens it.
        other.close();
        comItem(bench, 5)->trigger();
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(bench.find<QLabel>("LblStatus")->text(),
                 QStringLiteral("Com 5 open (%1)").arg(bench.peers[5]->device()));
    }

    void menuFollowsDevicesWithoutRenumbering() {
        // Port 4's device is not there at start-up; port 5's goes away later.
        WindowBench bench({3, 5});
        // Port 5 through a name of the test's own: a freed pseudo-terminal's number may be
        // taken by another program's at once, so only a removed name goes away for sure.
        const QString five = bench.dir.filePath(QStringLiteral("port-5"));
        QVERIFY(QFile::link(bench.peers[5]->device(), five));
        bench.setPortDevice(5, five);
        bench.options.jobs.fullBackup = [](Transfer& t) {
            t.line.sendCommand("on four");
            t.line.WaitDrained();
            return Outcome::Success;
        };
        FrmMain& w = bench.start();
        auto* menu = bench.find<QMenu>("MnuComPort");
        QCOMPARE(enabledPorts(bench), (QList<int>{3, 5}));
        QStringList captions;
        for (int port = 1; port <= 10; ++port)
            captions << comItem(bench, port)->text();

        PtyPeer later;
        QVERIFY(QFile::link(later.device(), bench.dir.filePath(QStringLiteral("no-port-4"))));
        QVERIFY(QFile::remove(five));
        bench.peers[5]->hangUp();
        // Nothing changes until the menu is opened...
        QCOMPARE(enabledPorts(bench), (QList<int>{3, 5}));
        emit menu->aboutToShow();
        // ...and then each number still stands for its device: 4 usable, 5 shown disabled.
        QCOMPARE(enabledPorts(bench), (QList<int>{3, 4}));
        for (int port = 1; port <= 10; ++port)
            QCOMPARE(comItem(bench, port)->text(), captions.at(port - 1));
        QCOMPARE(checkedPorts(bench), QList<int>{3});

        comItem(bench, 4)->trigger();
        QTRY_VERIFY(!w.exchangeRunning());
        QCOMPARE(
            bench.find<QLabel>("LblStatus")->text(),
            QStringLiteral("Com 4 open (%1)").arg(bench.dir.filePath(QStringLiteral("no-port-4"))));
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        // Opened during a transfer, the menu still shows every item disabled.
        emit menu->aboutToShow();
        QVERIFY(enabledPorts(bench).isEmpty());
        QVERIFY(ended.wait(5000));
        QCOMPARE(later.readAvailable(), std::string("on four\r"));
        QCOMPARE(enabledPorts(bench), (QList<int>{3, 4}));
    }

    void portLostDuringATransfer() {
        std::atomic<bool> release{false};
        WindowBench bench({3});
        bench.options.jobs.fullBackup = [&](Transfer& t) {
            t.view.report(events::progress(Step::Receiving, 1, 9));
            std::string rx;
            while (!release && !t.line.cancelled())
                t.line.ReadReply(rx);
            t.view.report(events::end(Ending::IncompleteBackup, Outcome::Failed));
            return Outcome::Failed;
        };
        FrmMain& w = bench.start();
        QSignalSpy ended(&w, &FrmMain::transferEnded);
        bench.find<QPushButton>("CmdBackUp")->click();
        auto* status = bench.find<QLabel>("LblStatus");
        QTRY_COMPARE(status->text(), QStringLiteral("Receiving data 1 of 9"));
        bench.peers[3]->hangUp();
        QTRY_COMPARE(status->text(),
                     QStringLiteral("Com 3 connection lost - check the cable, then choose the "
                                    "port again"));
        release = true;
        QVERIFY(ended.wait(5000));
        // The final status keeps the reason: whole in the tooltip, its start on the line.
        const QString whole = QStringLiteral(
            "Incomplete backup (Com 3 connection lost - "
            "check the cable, then choose the port again)");
        QCOMPARE(status->toolTip(), whole);
        QVERIFY(status->text() == whole || (status->text().endsWith(QChar(0x2026)) &&
                                            whole.startsWith(status->text().chopped(1).trimmed())));
        QVERIFY(status->text().startsWith(QStringLiteral("Incomplete backup (Com 3")));
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
