#include "tests/e2e/DelayRelay.h"
#include "tests/e2e/KorvaneProcess.h"
#include "tests/e2e/Ser2netServer.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>

#include <csignal>

namespace {

using Kind = Ser2netServer::Kind;

// Section n of a controller's memory: every byte value but CR and LF (IAC, 255, among them)
// in CR LF lines of a few bytes, `repeat` times over.
QByteArray sectionBytes(int n, int repeat = 1) {
    QByteArray out;
    for (int r = 0; r < repeat; ++r) {
        QByteArray line;
        for (int i = 0; i < 256; ++i) {
            const char b = static_cast<char>((i + 37 * n + r) % 256);
            if (b == '\r' || b == '\n')
                continue;
            line += b;
            if (line.size() == 3 + n) {
                out += line + "\r\n";
                line.clear();
            }
        }
        out += line + "\r\n";
    }
    return out;
}

QString sectionFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("section-%1.dat").arg(n));
}

QString kvxFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("%1.KVX").arg(n));
}

// One byte of korvane-sim's --trace: when (microseconds), which way, which byte.
struct TracedByte {
    qint64 us = 0;
    char direction = 0;  // 'R' received from korvane, 'S' sent to it, 'L' lost
    unsigned char value = 0;
};

QList<TracedByte> readTrace(const QString& path) {
    QList<TracedByte> out;
    for (const QByteArray& line : readWholeFile(path).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && !f[1].isEmpty())
            out.append(
                {f[0].toLongLong(), f[1][0], static_cast<unsigned char>(f[2].toUInt(nullptr, 16))});
    }
    return out;
}

// The received bytes only.
QList<TracedByte> receivedBytes(const QList<TracedByte>& trace) {
    QList<TracedByte> out;
    for (const TracedByte& b : trace)
        if (b.direction == 'R')
            out.append(b);
    return out;
}

// When each command began: a '#' received first or after a CR.
QList<qint64> commandStarts(const QList<TracedByte>& received) {
    QList<qint64> out;
    for (qsizetype i = 0; i < received.size(); ++i)
        if (received[i].value == '#' && (i == 0 || received[i - 1].value == '\r'))
            out.append(received[i].us);
    return out;
}

Ser2netServer::Kind kindOf(const QString& name) {
    return name.startsWith(QLatin1String("rfc2217")) ? Kind::Rfc2217 : Kind::Raw;
}

// A slow network in front of `server`: 300 ms each way, as a VPN or a cellular router adds.
constexpr std::chrono::milliseconds kNetworkDelay{300};

// The server's address as korvane reaches it through `relay`.
QString throughRelay(const Ser2netServer& server, const DelayRelay& relay) {
    QString address = server.address();
    address.truncate(address.lastIndexOf(':') + 1);
    return address + QString::number(relay.port());
}

}  // namespace

// korvane against korvane-sim through ser2net, a real and independent serial device server,
// once as raw TCP and once as Telnet with COM port control: what goes through the network
// port reaches the controller byte for byte and with the protocol's pauses, and a server that
// goes away, or is not there, ends a run as a lost or missing port does.
class TestE2eNetwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backupAndRestore_data();
    void backupAndRestore();
    void fastBackup_data();
    void fastBackup();
    void recipes_data();
    void recipes();
    void mixLog_data();
    void mixLog();
    void silentControllerThroughSlowNetwork();
    void serverClosesMidSection_data();
    void serverClosesMidSection();
    void serverNotThere_data();
    void serverNotThere();

private:
    void kinds();
};

void TestE2eNetwork::initTestCase() {
    QVERIFY2(!Ser2netServer::program().isEmpty(),
             "ser2net is not installed (Debian package ser2net; scripts/setup-deps installs it)");
}

void TestE2eNetwork::kinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("rfc2217") << QStringLiteral("rfc2217");
}

void TestE2eNetwork::backupAndRestore_data() {
    kinds();
}

// A Full backup at the protocol's own pace and its restore into a fresh controller, through
// a slow network (300 ms each way): every answer comes 600 ms later than on a cable, the
// acknowledgement of each restored section too. The simulated controller sends and takes
// bytes at 960 a second, as on a cable, and its trace shows the pauses it saw: at least 5 s
// between two read commands (the wait after each command), and in the restore the section's
// bytes no faster than the line takes them, at least 5 ms before every CR of a section and
// 2 s after each section.
void TestE2eNetwork::backupAndRestore() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString stateA = tmp.filePath("controllerA");
    const QString stateB = tmp.filePath("controllerB");
    const QString folder = tmp.filePath("backup");
    QVERIFY(QDir().mkpath(stateA) && QDir().mkpath(folder));
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(sectionFile(stateA, n), sectionBytes(n)));

    SimProcess simA;
    QVERIFY2(simA.start({"--state", stateA, "--trace", tmp.filePath("traceA")}),
             simA.standardError().constData());
    Ser2netServer serverA;
    QVERIFY2(serverA.start(simA.device(), kindOf(kind)), serverA.error().constData());
    DelayRelay relayA(serverA.port(), kNetworkDelay);
    QVERIFY(relayA.ok());
    const KorvaneResult backup =
        runKorvane({"--device", throughRelay(serverA, relayA), "--dir", folder, "backup"});
    QVERIFY(backup.finished);
    QCOMPARE(backup.lines(),
             sectionStatuses("Receiving data ", "Received data ", "Successful backup"));
    QCOMPARE(backup.exitCode, 0);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder, n)), sectionBytes(n));
    serverA.stop();
    QVERIFY(simA.stop());
    const QList<qint64> reads = commandStarts(receivedBytes(readTrace(tmp.filePath("traceA"))));
    QCOMPARE(reads.size(), 9);
    // korvane sends them 5 s apart at the least; the server may hold one back a few
    // milliseconds longer than the next on its way to the device.
    for (qsizetype i = 1; i < reads.size(); ++i)
        QVERIFY2(reads[i] - reads[i - 1] >= 4950000,
                 qPrintable(QString::number(reads[i] - reads[i - 1])));

    SimProcess simB;
    QVERIFY2(simB.start({"--state", stateB, "--trace", tmp.filePath("traceB")}),
             simB.standardError().constData());
    Ser2netServer serverB;
    QVERIFY2(serverB.start(simB.device(), kindOf(kind)), serverB.error().constData());
    DelayRelay relayB(serverB.port(), kNetworkDelay);
    QVERIFY(relayB.ok());
    const KorvaneResult restore =
        runKorvane({"--device", throughRelay(serverB, relayB), "--dir", folder, "restore"});
    QVERIFY(restore.finished);
    QCOMPARE(restore.lines().mid(1),
             sectionStatuses("Sending data ", "Sent data ", "Successful restore"));
    QCOMPARE(restore.exitCode, 0);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(sectionFile(stateB, n)), sectionBytes(n));
    serverB.stop();
    QVERIFY(simB.stop());

    // What the controller received, section by section: the write command and the start
    // frame, the section's bytes at no more than 960 a second with at least 5 ms before each
    // CR, the end frame; the next command 2 s after the last byte at the earliest.
    const QList<TracedByte> received = receivedBytes(readTrace(tmp.filePath("traceB")));
    qsizetype at = 0;
    auto expectBytes = [&](const QByteArray& bytes) {
        for (char b : bytes) {
            if (at >= received.size() || received[at].value != static_cast<unsigned char>(b))
                return false;
            ++at;
        }
        return true;
    };
    for (int n = 1; n <= 9; ++n) {
        const QByteArray section = sectionBytes(n);
        const qsizetype commandAt = at;
        QVERIFY2(expectBytes("#" + QByteArray::number(n) + "W\r\r<\r"),
                 qPrintable(QString::number(at)));
        if (n > 1) {
            const qint64 rest = received[commandAt].us - received[commandAt - 1].us;
            QVERIFY2(rest >= 1950000, qPrintable(QString::number(rest)));
        }
        const qsizetype first = at;
        QVERIFY(expectBytes(section));
        // Timed by the simulator as it reads, so a late read puts two bytes at one moment
        // and a busy machine moves single pauses either way: the pauses are judged over the
        // whole section, with a tenth to spare. Each byte takes its time on the line
        // (1.04 ms), and each CR comes 5 ms after the byte before it has gone.
        const qsizetype crs = section.count('\r');
        const qint64 took = received[at - 1].us - received[first].us;
        const qint64 least = ((section.size() - 1) * 1000 + crs * 5000) * 9 / 10;
        QVERIFY2(took >= least, qPrintable(QString::number(took) + " < " + QString::number(least)));
        QVERIFY(expectBytes("\r>\r"));
    }
    QCOMPARE(at, received.size());
}

void TestE2eNetwork::fastBackup_data() {
    kinds();
}

// The same backup at the fast pace, with a controller that answers at once: seconds, not a
// minute, and the same files. The one network run under Wine as well.
void TestE2eNetwork::fastBackup() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString state = tmp.filePath("controller");
    QVERIFY(QDir().mkpath(state));
    for (int n = 1; n <= 9; ++n)
        QVERIFY(writeWholeFile(sectionFile(state, n), sectionBytes(n, 3)));
    SimProcess sim;
    QVERIFY2(sim.start({"--fast", "--state", state}), sim.standardError().constData());
    Ser2netServer server;
    QVERIFY2(server.start(sim.device(), kindOf(kind)), server.error().constData());

    const KorvaneResult r =
        runKorvane({"--fast", "--device", server.address(), "--dir", tmp.path(), "backup"});

    QVERIFY(r.finished);
    QCOMPARE(r.lines(), sectionStatuses("Receiving data ", "Received data ", "Successful backup"));
    QCOMPARE(r.exitCode, 0);
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(tmp.path(), n)), sectionBytes(n, 3));
}

void TestE2eNetwork::recipes_data() {
    kinds();
}

// Recipes backed up through a slow network (300 ms each way) and through the controller's
// own device: the same file. Then restored through the slow network into a controller that
// held other values: each parameter's confirmation comes 600 ms later than on a cable.
void TestE2eNetwork::recipes() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString stateA = tmp.filePath("controllerA");
    const QString stateB = tmp.filePath("controllerB");
    QVERIFY(QDir().mkpath(stateA) && QDir().mkpath(stateB) && QDir().mkpath(tmp.filePath("net")) &&
            QDir().mkpath(tmp.filePath("local")));
    QVERIFY(writeWholeFile(QDir(stateA).filePath("recipes.tsv"), "1\t10\t255\n2\t7\n"));
    QVERIFY(writeWholeFile(QDir(stateB).filePath("recipes.tsv"), "1\t3\t4\n2\t5\n"));
    SimProcess simA;
    QVERIFY2(simA.start({"--fast", "--state", stateA}), simA.standardError().constData());
    Ser2netServer serverA;
    QVERIFY2(serverA.start(simA.device(), kindOf(kind)), serverA.error().constData());
    DelayRelay relayA(serverA.port(), kNetworkDelay);
    QVERIFY(relayA.ok());

    const KorvaneResult net = runKorvane({"--device", throughRelay(serverA, relayA), "--dir",
                                          tmp.filePath("net"), "recipes-backup", "--max", "2"});
    serverA.stop();
    const KorvaneResult local = runKorvane({"--device", simA.device(), "--dir",
                                            tmp.filePath("local"), "recipes-backup", "--max", "2"});

    QVERIFY(net.finished && local.finished);
    QCOMPARE(net.exitCode, 0);
    QCOMPARE(net.lines(), local.lines());
    const QByteArray file = readWholeFile(QDir(tmp.filePath("net")).filePath("Recipes.KVX"));
    QCOMPARE(file, QByteArray("1\t10\t255\r\n2\t7\r\n"));
    QCOMPARE(file, readWholeFile(QDir(tmp.filePath("local")).filePath("Recipes.KVX")));

    SimProcess simB;
    QVERIFY2(simB.start({"--fast", "--state", stateB}), simB.standardError().constData());
    Ser2netServer serverB;
    QVERIFY2(serverB.start(simB.device(), kindOf(kind)), serverB.error().constData());
    DelayRelay relayB(serverB.port(), kNetworkDelay);
    QVERIFY(relayB.ok());
    const KorvaneResult restore = runKorvane({"--device", throughRelay(serverB, relayB), "--dir",
                                              tmp.filePath("net"), "recipes-restore"});
    QVERIFY(restore.finished);
    QVERIFY2(!restore.lines().isEmpty(), restore.err.constData());
    QCOMPARE(restore.lines().last(), QByteArray("Successful restore"));
    QCOMPARE(restore.exitCode, 0);
    serverB.stop();
    QVERIFY(simB.stop());
    QCOMPARE(readWholeFile(QDir(stateB).filePath("recipes.tsv")).split('\n').mid(0, 2),
             QByteArrayList({"1\t10\t255", "2\t7"}));
}

void TestE2eNetwork::mixLog_data() {
    kinds();
}

// The mix log through a slow network (300 ms each way): its 10 s gather and the read to the
// end, every byte of the log in the file.
void TestE2eNetwork::mixLog() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString state = tmp.filePath("controller");
    QVERIFY(QDir().mkpath(state));
    QVERIFY(writeWholeFile(QDir(state).filePath("mixlog.txt"), "line a\nline \xff b\n"));
    SimProcess sim;
    QVERIFY2(sim.start({"--state", state}), sim.standardError().constData());
    Ser2netServer server;
    QVERIFY2(server.start(sim.device(), kindOf(kind)), server.error().constData());
    DelayRelay relay(server.port(), kNetworkDelay);
    QVERIFY(relay.ok());
    const QString log = tmp.filePath("KorvaneMixLog.txt");

    const KorvaneResult r =
        runKorvane({"--device", throughRelay(server, relay), "mixlog", "--out", log});

    QVERIFY(r.finished);
    QCOMPARE(r.lines(), QByteArrayList({"Reading mix log...please wait...", "Mix log captured"}));
    QCOMPARE(r.exitCode, 0);
    const QByteArray written = readWholeFile(log);
    QVERIFY2(written.endsWith("\r\nline a\r\nline \xff b\r\n\r\n"), written.constData());
}

// A controller that says nothing, through the slow network: the run still gives up, after
// the protocol's wait and the network's share, not much later.
void TestE2eNetwork::silentControllerThroughSlowNetwork() {
    QTemporaryDir tmp;
    SimProcess sim;
    QVERIFY2(sim.start({"--fast", "--silent"}), sim.standardError().constData());
    Ser2netServer server;
    QVERIFY2(server.start(sim.device(), Kind::Raw), server.error().constData());
    DelayRelay relay(server.port(), kNetworkDelay);
    QVERIFY(relay.ok());
    QElapsedTimer clock;
    clock.start();

    const KorvaneResult r =
        runKorvane({"--device", throughRelay(server, relay), "--dir", tmp.path(), "backup"});

    QVERIFY(r.finished);
    QVERIFY2(r.lines().contains("Error - no response"), r.out.constData());
    QCOMPARE(r.lines().last(), QByteArray("Incomplete backup"));
    QCOMPARE(r.exitCode, 1);
    // Section 1's 5 s wait, the reply silence and the network's share (1 s on a quick
    // connection), then the run ends.
    QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()).constData());
}

void TestE2eNetwork::serverClosesMidSection_data() {
    kinds();
}

// The server goes away while section 2 is on its way: the run ends as with a lost port, says
// so, exits non-zero, and the previous set stays byte for byte.
void TestE2eNetwork::serverClosesMidSection() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString state = tmp.filePath("controller");
    const QString folder = tmp.filePath("backup");
    QVERIFY(QDir().mkpath(state) && QDir().mkpath(folder));
    for (int n = 1; n <= 9; ++n) {
        // Section 2 takes about 4 s at 960 bytes a second.
        QVERIFY(writeWholeFile(sectionFile(state, n), sectionBytes(n, n == 2 ? 16 : 1)));
        QVERIFY(writeWholeFile(kvxFile(folder, n), "previous " + QByteArray::number(n) + "\r\n"));
    }
    SimProcess sim;
    QVERIFY2(sim.start({"--state", state}), sim.standardError().constData());
    Ser2netServer server;
    QVERIFY2(server.start(sim.device(), kindOf(kind)), server.error().constData());

    QProcess korvane;
    startKorvane(korvane, {"--device", server.address(), "--dir", folder, "backup", "--yes"},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(korvane.waitForStarted());
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!out.contains("Receiving data 2") && !deadline.hasExpired() &&
           korvane.state() == QProcess::Running) {
        korvane.waitForReadyRead(100);
        out += korvane.readAllStandardOutput();
    }
    QVERIFY2(out.contains("Receiving data 2"), out.constData());
    // Section 2 is then on its way for about 4 s.
    QTest::qWait(1500);
    server.stop();
    QVERIFY(korvane.waitForFinished(30000));
    out += korvane.readAllStandardOutput();
    const QByteArray err = korvane.readAllStandardError();

    QVERIFY2(out.endsWith("Incomplete backup\n"), out.constData());
    QVERIFY(korvane.exitCode() != 0);
    QVERIFY2(err.contains("port lost: " + server.address().toUtf8() +
                          ": connection closed by the server"),
             err.constData());
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(readWholeFile(kvxFile(folder, n)), "previous " + QByteArray::number(n) + "\r\n");
}

void TestE2eNetwork::serverNotThere_data() {
    QTest::addColumn<QStringList>("device");  // the address, then the words after it
    QTest::addColumn<QByteArray>("message");
    const QString port = QString::number(Ser2netServer::freePort());
    QTest::newRow("tcp, refused") << QStringList{"tcp://127.0.0.1:" + port}
                                  << QByteArray("korvane: cannot connect to 127.0.0.1:" +
                                                port.toUtf8() + " - connection refused");
    QTest::newRow("rfc2217, refused")
        << QStringList{"rfc2217://127.0.0.1:" + port}
        << QByteArray("korvane: cannot connect to 127.0.0.1:" + port.toUtf8() +
                      " - connection refused");
    QTest::newRow("not an address")
        << QStringList{"tcp://127.0.0.1:" + port + "/x"}
        << QByteArray("korvane: not a network port: tcp://127.0.0.1:" + port.toUtf8() +
                      "/x - not a port from 1 to 65535: " + port.toUtf8() + "/x");
    // A raw port of ser2net asked for COM port control: no Telnet answer ever comes.
    QTest::newRow("rfc2217 to a raw port")
        << QStringList{"raw"} << QByteArray(" - no answer within 10 s");
}

// Nothing listening, an address that is none, a server that does not speak Telnet: no run, a
// message that says which, exit status 2 as for a port that does not open; nothing written.
void TestE2eNetwork::serverNotThere() {
    QFETCH(QStringList, device);
    QFETCH(QByteArray, message);
    QTemporaryDir folder;
    SimProcess sim;
    Ser2netServer server;
    QString address = device.first();
    if (address == QLatin1String("raw")) {
        QVERIFY2(sim.start({"--fast"}), sim.standardError().constData());
        QVERIFY2(server.start(sim.device(), Kind::Raw), server.error().constData());
        address = "rfc2217://127.0.0.1:" + QString::number(server.port());
        message =
            "korvane: cannot connect to 127.0.0.1:" + QByteArray::number(server.port()) + message;
    }

    const KorvaneResult r = runKorvane({"--device", address, "--dir", folder.path(), "backup"});

    QVERIFY(r.finished);
    QCOMPARE(r.err.trimmed(), message);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestE2eNetwork)
#include "tst_e2e_network.moc"
