// Junk on the line, to the logic and to the running program: nothing crashes,
// nothing hangs, and a valid command is still answered afterwards.

#include "sim/Controller.h"
#include "sim/StateFolder.h"
#include "tests/sim/RandomStream.h"
#include "tests/sim/RawPort.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QRandomGenerator>
#include <QtTest>

namespace ks = korvane::sim;

namespace {

QByteArray feed(ks::Controller& controller, const QByteArray& bytes) {
    return QByteArray::fromStdString(controller.feed(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// A write and a read of a value no junk can produce, so its answer can only be
// the answer to these commands.
QByteArray markerCommands(const QByteArray& marker) {
    return "#R 12 3 " + marker + "\r#R 12 3\r";
}

QByteArray markerAnswer(const QByteArray& marker) {
    return "00\r" + marker + "\r\n";
}

}  // namespace

class SimRandomInputTest : public QObject {
    Q_OBJECT

private slots:
    void logicSurvives_data();
    void logicSurvives();
    void programSurvives_data();
    void programSurvives();
    void programDropsEndlessSectionWrite();
};

void SimRandomInputTest::logicSurvives_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 16; ++seed) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

void SimRandomInputTest::logicSurvives() {
    QFETCH(quint32, seed);
    StateFixture fixture;
    ks::StateFolder folder(fixture.path().toStdString());
    auto state = folder.loadOrCreate({}, nullptr);
    QVERIFY(state);
    ks::Controller controller(folder, std::move(*state), {});

    const QByteArray junk = randomStream(seed, 40000);
    QRandomGenerator chunks(seed);
    for (qsizetype at = 0; at < junk.size();) {
        const qsizetype size = chunks.bounded(1, 300);
        feed(controller, junk.mid(at, size));
        at += size;
    }
    feed(controller, resyncBytes());
    const QByteArray marker = "after-junk-" + QByteArray::number(seed);
    QCOMPARE(feed(controller, markerCommands(marker)), markerAnswer(marker));

    // Every change the junk made is on disk as the controller holds it.
    ks::StateFolder again(fixture.path().toStdString());
    const auto onDisk = again.loadOrCreate({}, nullptr);
    QVERIFY(onDisk);
    QVERIFY(onDisk->sections == controller.state().sections);
    QVERIFY(onDisk->recipes == controller.state().recipes);
}

void SimRandomInputTest::programSurvives_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 101; seed <= 103; ++seed) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

void SimRandomInputTest::programSurvives() {
    QFETCH(quint32, seed);
    StateFixture fixture;
    SimProcess sim;
    QVERIFY(sim.start({"--fast", "--state", fixture.path()}));
    RawPort port;
    QVERIFY(port.open(sim.device()));

    const QByteArray junk = randomStream(seed, 20000);
    for (qsizetype at = 0; at < junk.size(); at += 256) {
        QVERIFY(port.write(junk.mid(at, 256)));
        port.readAvailable();  // answers to junk are of no interest
    }
    QVERIFY(port.write(resyncBytes()));
    const QByteArray marker = "after-junk-" + QByteArray::number(seed);
    QVERIFY(port.write(markerCommands(marker)));
    const QByteArray got = port.readUntilEndsWith(markerAnswer(marker), 20000);
    QVERIFY2(got.endsWith(markerAnswer(marker)), got.right(200).toHex(' ').constData());
    QVERIFY(sim.isRunning());
    QCOMPARE(fixture.recipeLine(12).split('\t').value(3), marker);

    QVERIFY(sim.stop());
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
}

// A section write that never ends must not grow without bound nor swallow the
// line for good: past its limit it is dropped and commands work again.
void SimRandomInputTest::programDropsEndlessSectionWrite() {
    StateFixture fixture;
    SimProcess sim;
    QVERIFY(sim.start({"--fast", "--state", fixture.path()}));
    RawPort port;
    QVERIFY(port.open(sim.device()));

    QVERIFY(port.write("#3W\r\r<\r"));
    const QByteArray block(64 * 1024, 'x');
    for (int i = 0; i < 80; ++i) {  // 5 MB, past the 4 MB limit
        QVERIFY(port.write(block));
    }
    QVERIFY(port.write("\r*3\r"));
    QCOMPARE(port.readCount(23, 20000), QByteArray("Korvane mix log ready\r\n"));
    QCOMPARE(fixture.file("section-3.dat"), StateFixture::section(3));
    QVERIFY(sim.stop());
    QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(SimRandomInputTest)
#include "SimRandomInputTest.moc"
