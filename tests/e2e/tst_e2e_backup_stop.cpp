// A Full backup stopped while the program waits out the controller's pause before reading a
// section, through `korvane` against korvane-sim: the section had all come by then, so the
// stop keeps it whole beside the sections before it, and says where.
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

QByteArray sectionBytes(int n) {
    QByteArray out;
    for (int i = 0; i < 3; ++i)
        out += "section " + QByteArray::number(n) + " line " + QByteArray::number(i) + "\r\n";
    return out;
}

}  // namespace

class TestE2eBackupStop : public QObject {
    Q_OBJECT

private slots:
    void stoppedWhileTheSectionWaitsUnread() {
        QTemporaryDir tmp;
        const QString state = tmp.filePath("controller");
        const QString backup = tmp.filePath("backup");
        QVERIFY(QDir().mkpath(state) && QDir().mkpath(backup));
        for (int n = 1; n <= 9; ++n)
            QVERIFY(writeWholeFile(QDir(state).filePath(QStringLiteral("section-%1.dat").arg(n)),
                                   sectionBytes(n)));
        SimProcess sim;
        QVERIFY2(sim.start({"--state", state}), sim.standardError().constData());

        QProcess process;
        startKorvane(process, {"--device", sim.device(), "--dir", backup, "backup"},
                     QProcessEnvironment::systemEnvironment(), {});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains("Receiving data 2\n") && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("Receiving data 2\n"), out.constData());
        // Section 2 (about 60 bytes) is all there well within this, while the program still
        // waits out its pause of several seconds before it reads.
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        const bool ended = process.waitForFinished(10000);
        if (!ended)
            process.kill();
        QVERIFY(ended);
        out = asLfText(out + process.readAllStandardOutput());

        const QStringList kept =
            QDir(backup).entryList({QStringLiteral("Incomplete backup *")}, QDir::Dirs);
        QCOMPARE(kept.size(), 1);
        const QDir keptDir(QDir(backup).filePath(kept.first()));
        QCOMPARE(keptDir.entryList(QDir::Files),
                 QStringList({QStringLiteral("1.KVX"), QStringLiteral("2.KVX")}));
        QCOMPARE(readWholeFile(keptDir.filePath("1.KVX")), sectionBytes(1));
        QCOMPARE(readWholeFile(keptDir.filePath("2.KVX")), sectionBytes(2));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(out.endsWith("Receiving data 2\n"
                              "Received data 2\n"
                              "the sections received are in " +
                              programPath(keptDir.path()) +
                              "; no backup set was written\n"
                              "Transfer stopped by user\n"),
                 out.constData());
    }
};

QTEST_GUILESS_MAIN(TestE2eBackupStop)
#include "tst_e2e_backup_stop.moc"
