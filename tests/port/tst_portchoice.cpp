/*
 * Checks how the program picks its serial port from ten numbered ports. Bench turns a list of port
 * numbers into pseudo-terminals that open and paths that do not, and hands all ten to the code
 * under test through KORVANE_PORTS. The tests run through portDevice, then SetComPort (discovery
 * plus the stored Port value in config.ini), then choosePort for menu choices. They check
 * PortState, the config file's bytes and what com1 is left open on. Each test builds its own
 * Bench, so the variable and the files last only for that test.
 */
#include "pc/IniFile.h"
#include "port/PortChoice.h"
#include "port/Ports.h"
#include "tests/port/PtyPeer.h"
#include "tests/support/ByteFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Ten ports: the listed numbers are pseudo-terminals that open, the rest paths that do not.
struct Bench {
    // Holds config.ini and the missing-N paths; nothing is created at those paths, so opening them
    // fails.
    QTemporaryDir dir;
    // Indexed by port number rather than from zero, which is why there are eleven entries and slot
    // 0 stays null.
    std::vector<std::unique_ptr<PtyPeer>> peers{11};
    // Entry n-1 is port n's path, for example devices.at(2) is port 3.
    QStringList devices;

    explicit Bench(const QList<int>& open) {
        for (int n = 1; n <= kPortCount; ++n) {
            if (open.contains(n)) {
                peers[n] = std::make_unique<PtyPeer>();
                devices << peers[n]->device();
            } else {
                devices << dir.filePath(QStringLiteral("missing-%1").arg(n));
            }
        }
        // Position n-1 of the colon-separated list names port n; the destructor unsets the
        // variable so no test sees another's ports.
        qputenv("KORVANE_PORTS", devices.join(QLatin1Char(':')).toLocal8Bit());
    }
    ~Bench() { qunsetenv("KORVANE_PORTS"); }
    std::filesystem::path config() const { return dir.filePath("config.ini").toStdString(); }
};

}  // namespace

class TestPortChoice : public QObject {
    Q_OBJECT

private slots:
    void mapping() {
        // The empty third field leaves port 3 without a device, and ports 5 to 10 lie past the
        // list's end; 0 and 11 are outside 1..10, and all of these map to an empty string.
        qputenv("KORVANE_PORTS", "/dev/a:/dev/b::/dev/d");
        QCOMPARE(portDevice(1), std::string("/dev/a"));
        QCOMPARE(portDevice(2), std::string("/dev/b"));
        QCOMPARE(portDevice(3), std::string());
        QCOMPARE(portDevice(4), std::string("/dev/d"));
        QCOMPARE(portDevice(10), std::string());
        QCOMPARE(portDevice(0), std::string());
        QCOMPARE(portDevice(11), std::string());
        QCOMPARE(portDevices().size(), std::size_t{kPortCount});
        qunsetenv("KORVANE_PORTS");
    }

    void setComPort_data() {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QByteArray>("configBefore");  // empty: no file
        QTest::addColumn<int>("comPort");
        QTest::addColumn<QByteArray>("configAfter");
        QTest::addColumn<QList<int>>("found");

        const QList<int> p35{3, 5};
        const QList<int> p24{2, 4};
        // No file and ports 3 and 5 open: the first open port, 3, is chosen and written as a new
        // section.
        QTest::newRow("no file, ports 3 and 5")
            << p35 << QByteArray() << 3 << QByteArray("[Settings]\nPort=3\n") << p35;
        // A stored port that opens is used and the file is left byte for byte, its spaces
        // included.
        QTest::newRow("stored 5 usable: not written")
            << p35 << QByteArray("[Settings]\nPort = 5\n") << 5
            << QByteArray("[Settings]\nPort = 5\n") << p35;
        QTest::newRow("stored 10, port 10 alone")
            << QList<int>{10} << QByteArray("[Settings]\nPort = 10\n") << 10
            << QByteArray("[Settings]\nPort = 10\n") << QList<int>{10};
        // Values outside 1..10, negative or not numbers fall back to the first open port, 2, and
        // overwrite the file.
        QTest::newRow("stored 0") << p24 << QByteArray("[Settings]\nPort=0\n") << 2
                                  << QByteArray("[Settings]\nPort=2\n") << p24;
        QTest::newRow("stored 11") << p24 << QByteArray("[Settings]\nPort=11\n") << 2
                                   << QByteArray("[Settings]\nPort=2\n") << p24;
        QTest::newRow("stored -2") << p24 << QByteArray("[Settings]\nPort=-2\n") << 2
                                   << QByteArray("[Settings]\nPort=2\n") << p24;
        QTest::newRow("stored abc") << p24 << QByteArray("[Settings]\nPort=abc\n") << 2
                                    << QByteArray("[Settings]\nPort=2\n") << p24;
        // Blanks around the number are accepted and 3.5 is taken as 4; in both rows the file's
        // text is not rewritten.
        QTest::newRow("stored with blanks") << p24 << QByteArray("[Settings]\nPort= 4 \n") << 4
                                            << QByteArray("[Settings]\nPort= 4 \n") << p24;
        QTest::newRow("stored 3.5 rounds to 4") << p24 << QByteArray("[Settings]\nPort=3.5\n") << 4
                                                << QByteArray("[Settings]\nPort=3.5\n") << p24;
        // 3 is a valid number but port 3 did not open, so 2 replaces it.
        QTest::newRow("stored port absent") << p24 << QByteArray("[Settings]\nPort=3\n") << 2
                                            << QByteArray("[Settings]\nPort=2\n") << p24;
        // With nothing open ComPort becomes 1, which is written only when there was no file; a
        // stored 7 is kept.
        QTest::newRow("no port, no file") << QList<int>{} << QByteArray() << 1
                                          << QByteArray("[Settings]\nPort=1\n") << QList<int>{};
        QTest::newRow("no port, value kept")
            << QList<int>{} << QByteArray("[Settings]\nPort=7\n") << 7
            << QByteArray("[Settings]\nPort=7\n") << QList<int>{};
    }

    void setComPort() {
        QFETCH(QList<int>, open);
        QFETCH(QByteArray, configBefore);
        QFETCH(int, comPort);
        QFETCH(QByteArray, configAfter);
        QFETCH(QList<int>, found);

        Bench bench(open);
        // The file is written only when the row gives content, so an empty configBefore means no
        // config file at all.
        if (!configBefore.isEmpty())
            std::ofstream(bench.config()) << configBefore.toStdString();

        SerialLink com1;
        PortState state;
        const SetComPortResult result = SetComPort(com1, state, bench.config());

        QCOMPARE(state.ComPort, comPort);
        // PortCount counts the ports that opened, and PortFound marks each of them by number;
        // index 0 must stay false.
        QCOMPARE(state.PortCount, found.size());
        for (int i = 1; i <= kPortCount; ++i)
            QCOMPARE(state.PortFound[static_cast<std::size_t>(i)], found.contains(i));
        QVERIFY(!state.PortFound[0]);
        QCOMPARE(QByteArray::fromStdString(bytefiles::read(bench.config())), configAfter);
        // com1 must be open exactly when some port was found, and then on the chosen port's path.
        QCOMPARE(result.noPortFound, found.isEmpty());
        QCOMPARE(result.opened, !found.isEmpty());
        QCOMPARE(com1.isOpen(), !found.isEmpty());
        if (!found.isEmpty())
            QCOMPARE(com1.device(), bench.devices.at(comPort - 1).toStdString());
    }

    // A port another program holds counts as not found.
    void busyPortIsNotFound() {
        Bench bench({3, 5});
        SerialLink other;
        // devices.at(2) is port 3's pty. Because another link holds it, discovery has to skip it,
        // and port 5 is both chosen and stored.
        QVERIFY(other.open(bench.devices.at(2).toStdString()));
        SerialLink com1;
        PortState state;
        SetComPort(com1, state, bench.config());
        QVERIFY(!state.PortFound[3]);
        QVERIFY(state.PortFound[5]);
        QCOMPARE(state.ComPort, 5);
        QCOMPARE(ReadIniValue("Settings", "Port", bench.config()), std::string("5"));
    }

    // Discovery leaves only port 10 open, and only when it opened.
    void discoveryLeavesLastPass() {
        {
            Bench bench({4, 10});
            SerialLink com1;
            PortState state;
            // With ports 4 and 10 open, com1 ends on port 10's path, devices.at(9).
            FindComPorts(com1, state);
            QVERIFY(com1.isOpen());
            QCOMPARE(com1.device(), bench.devices.at(9).toStdString());
        }
        {
            Bench bench({4});
            SerialLink com1;
            PortState state;
            // Port 4 is counted, yet com1 is closed afterwards because it was not port 10.
            FindComPorts(com1, state);
            QVERIFY(!com1.isOpen());
            QCOMPARE(state.PortCount, 1);
        }
    }

    void menuChoice() {
        Bench bench({3, 5});
        SerialLink com1;
        PortState state;
        SetComPort(com1, state, bench.config());
        // No file and ports 3 and 5 open, so the first open port is chosen.
        QCOMPARE(state.ComPort, 3);

        // Another item: the new number is stored and the port reopened there.
        QVERIFY(choosePort(com1, state, 4, bench.config()));
        // Menu item 4 became port 5, so items count from zero; port 5's path is devices.at(4).
        QCOMPARE(state.ComPort, 5);
        QCOMPARE(com1.device(), bench.devices.at(4).toStdString());
        QCOMPARE(ReadIniValue("Settings", "Port", bench.config()), std::string("5"));

        // The checked item again: same port, closed and reopened with the buffers emptied.
        QVERIFY(bench.peers[5]->write("stale\r"));
        com1.Delay(100ms);
        QVERIFY(com1.pendingBytes() > 0);
        QVERIFY(choosePort(com1, state, 4, bench.config()));
        QVERIFY(com1.isOpen());
        QCOMPARE(com1.pendingBytes(), std::size_t{0});
        std::string line;
        // With the buffers emptied there is no line to read, and the line comes back empty.
        QVERIFY(!com1.ReadReply(line));
        QCOMPARE(line, std::string());
    }

    void menuChoiceThatFailsToOpen() {
        Bench bench({3, 5});
        SerialLink com1;
        PortState state;
        SetComPort(com1, state, bench.config());
        bench.peers[5].reset();  // the device went away after discovery
        std::string error;
        // Port 5's pty is gone, so the choice fails with a message. Port 5 is still recorded in
        // state and in the file, and com1 is left closed.
        QVERIFY(!choosePort(com1, state, 4, bench.config(), &error));
        QVERIFY(!error.empty());
        QCOMPARE(state.ComPort, 5);
        QCOMPARE(ReadIniValue("Settings", "Port", bench.config()), std::string("5"));
        QVERIFY(!com1.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestPortChoice)
#include "tst_portchoice.moc"
