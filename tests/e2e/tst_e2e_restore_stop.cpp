// A Full restore stopped in the middle of a section, through `korvane` against korvane-sim:
// the controller is left waiting for the rest of that section, so the program says the
// section is incomplete and that the controller must be switched off and on; after that
// power cycle a new restore puts every section in place.
#include "tests/e2e/KorvaneProcess.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/StateFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

namespace {

QString kvxFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("%1.KVX").arg(n));
}

QString sectionFile(const QString& folder, int n) {
    return QDir(folder).filePath(QStringLiteral("section-%1.dat").arg(n));
}

// Section 1 long enough (its 800 CR bytes each wait 5 ms) for a stop to land inside it.
QByteArray sectionBytes(int n) {
    QByteArray out;
    const int lines = n == 1 ? 800 : 3;
    for (int i = 0; i < lines; ++i)
        out += "section " + QByteArray::number(n) + " line " + QByteArray::number(i) + "\r\n";
    return out;
}

}  // namespace

class TestE2eRestoreStop : public QObject {
    Q_OBJECT

private slots:
    void stoppedRestoreThenPowerCycle() {
        QTemporaryDir tmp;
        const QString state = tmp.filePath("controller");
        const QString backup = tmp.filePath("backup");
        QVERIFY(QDir().mkpath(state) && QDir().mkpath(backup));
        for (int n = 1; n <= 9; ++n)
            QVERIFY(writeWholeFile(kvxFile(backup, n), sectionBytes(n)));
        SimProcess sim;
        QVERIFY2(sim.start({"--fast", "--state", state}), sim.standardError().constData());
        const QByteArray before = readWholeFile(sectionFile(state, 1));

        // Stopped while section 1 goes out.
        QProcess process;
        startKorvane(process, {"--device", sim.device(), "--dir", backup, "restore"},
                     QProcessEnvironment::systemEnvironment(), {});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains("Sending data 1\n") && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        QVERIFY(out.contains("Sending data 1\n"));
        QTest::qWait(500);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        const bool ended = process.waitForFinished(10000);
        if (!ended)
            process.kill();
        QVERIFY(ended);
        out += process.readAllStandardOutput();

        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(out.endsWith("Sending data 1\n"
                              "section 1 is incomplete in the Korvane - switch it off and on "
                              "before the next transfer\n"
                              "Transfer stopped by user\n"),
                 out.constData());
        // The cut section was not taken: no end frame went out.
        QCOMPARE(readWholeFile(sectionFile(state, 1)), before);

        // Switched off and on, the controller takes a new restore whole.
        QVERIFY(sim.sendSignal(SIGUSR1));
        QTest::qWait(200);
        const KorvaneResult r = runKorvane({"--device", sim.device(), "--dir", backup, "restore"});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines().last(), QByteArray("Successful restore"));
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(readWholeFile(sectionFile(state, n)), sectionBytes(n));
    }
};

QTEST_GUILESS_MAIN(TestE2eRestoreStop)
#include "tst_e2e_restore_stop.moc"
