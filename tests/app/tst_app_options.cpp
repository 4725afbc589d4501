// The "Options" menu: "Fast transfers" is off unless chosen, says what it does, is
// remembered in config.ini, stays usable while a transfer runs, and sets the pace of the
// transfers started after it was chosen.
#include "tests/app/WindowBench.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QAction* fastItem(const WindowBench& bench) {
    return bench.find<QAction>("MnuFastTransfers");
}

// A Full backup job that notes the pace it was given; held on the link thread while `hold`.
struct PaceSeen {
    std::atomic<int> runs{0};
    std::atomic<bool> fast{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};

    TransferJob job() {
        return [this](Transfer& t) {
            fast = t.pace.fastChosen();
            started = true;
            while (hold && !release && !t.line.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            started = false;
            ++runs;
            return Outcome::Success;
        };
    }
};

}  // namespace

class TestAppOptions : public QObject {
    Q_OBJECT

private slots:
    void menuBesideComPort() {
        WindowBench bench;
        FrmMain& w = bench.build();
        const QList<QAction*> top = w.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        // The captions as shown, each with its access key (Alt+C, Alt+O, Alt+H) marked.
        QCOMPARE(top[0]->text(), QStringLiteral("&Com Port"));
        QCOMPARE(top[1]->text(), QStringLiteral("&Options"));
        QCOMPARE(top[2]->text(), QStringLiteral("&Help"));
        const QList<QAction*> items = top[1]->menu()->actions();
        QCOMPARE(items.size(), 5);  // and "Compare with backup…", "History…", "Tidy incomplete
                                    // backups…" (tst_app_layout)
        QCOMPARE(items[0], fastItem(bench));
        QCOMPARE(items[0]->text(), QStringLiteral("Fast transfers"));
        QVERIFY(items[0]->isCheckable());
        QVERIFY(top[1]->menu()->toolTipsVisible());
        QVERIFY(items[0]->toolTip().contains(QStringLiteral("as soon as it is complete")));
    }

    void offUnlessRemembered_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("checked");
        QTest::newRow("no config.ini") << QByteArray() << false;
        QTest::newRow("other settings only") << QByteArray("[Settings]\r\nPort=2\r\n") << false;
        QTest::newRow("FastTransfers=1") << QByteArray("[Settings]\r\nFastTransfers=1\r\n") << true;
        QTest::newRow("key and section in any case")
            << QByteArray("[settings]\r\nfasttransfers = 1\r\n") << true;
        QTest::newRow("FastTransfers=0")
            << QByteArray("[Settings]\r\nFastTransfers=0\r\n") << false;
        QTest::newRow("anything but 1")
            << QByteArray("[Settings]\r\nFastTransfers=yes\r\n") << false;
    }

    void offUnlessRemembered() {
        QFETCH(QByteArray, config);
        QFETCH(bool, checked);
        WindowBench bench({}, config);
        bench.build();
        QCOMPARE(fastItem(bench)->isChecked(), checked);
    }

    // Each toggle is written at once, the rest of the file left as it was, and a window
    // started afterwards shows the choice.
    void toggleIsRemembered() {
        WindowBench bench({}, "[Settings]\r\nPort=3\r\n");
        bench.build();
        fastItem(bench)->trigger();
        QVERIFY(fastItem(bench)->isChecked());
        QCOMPARE(WindowBench::readFile(bench.configFile()),
                 QByteArray("[Settings]\r\nPort=3\r\nFastTransfers=1\r\n"));

        bench.window.reset();
        bench.build();
        QVERIFY(fastItem(bench)->isChecked());
        fastItem(bench)->trigger();
        QVERIFY(!fastItem(bench)->isChecked());
        QCOMPARE(WindowBench::readFile(bench.configFile()),
                 QByteArray("[Settings]\r\nPort=3\r\nFastTransfers=0\r\n"));

        bench.window.reset();
        bench.build();
        QVERIFY(!fastItem(bench)->isChecked());
    }

    // The pace is taken when a transfer starts; the item can be changed while one runs and
    // applies from the next.
    void paceOfEachTransfer() {
        PaceSeen seen;
        WindowBench bench({2});
        bench.options.jobs.fullBackup = seen.job();
        FrmMain& w = bench.start();
        auto* backUp = bench.find<QPushButton>("CmdBackUp");
        QSignalSpy ended(&w, &FrmMain::transferEnded);

        backUp->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(seen.runs.load(), 1);
        QVERIFY(!seen.fast);

        fastItem(bench)->trigger();
        seen.hold = true;
        backUp->click();
        QTRY_VERIFY(seen.started);
        // Turned off while the run waits: that run stays fast, the next one is not.
        QVERIFY(fastItem(bench)->isEnabled());
        fastItem(bench)->trigger();
        QVERIFY(!fastItem(bench)->isChecked());
        seen.release = true;
        QVERIFY(ended.wait(5000));
        QCOMPARE(seen.runs.load(), 2);
        QVERIFY(seen.fast);

        seen.hold = false;
        backUp->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(seen.runs.load(), 3);
        QVERIFY(!seen.fast);
    }
};

QTEST_MAIN(TestAppOptions)
#include "tst_app_options.moc"
