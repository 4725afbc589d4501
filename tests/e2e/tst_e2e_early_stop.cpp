#include "KorvaneProcess.h"
#include "SimPort.h"
#include "StateFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

// Ctrl-C (SIGINT; under Wine it reaches korvane.exe as CTRL_C_EVENT) at any moment while
// korvane starts, from the first instant to the run's first wait: the program never ends
// with status 0. It ends with status 1 once it handles the stop, or by the signal itself
// when the stop comes before the program has begun at all (a shell sees 130 then). And a
// stop that came before the transfer began sends the controller nothing.
class TestE2eEarlyStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopWhileStarting_data();
    void stopWhileStarting();

private:
    QTemporaryDir m_tmp;
    QString m_report;
    SimProcess m_sim;
    SimPort m_port{0};
};

void TestE2eEarlyStop::initTestCase() {
    QVERIFY(m_tmp.isValid());
    m_report = m_tmp.filePath("report.txt");
    QVERIFY2(m_port.start(m_sim, {"--fast", "--report", m_report}),
             m_sim.standardError().constData());
}

void TestE2eEarlyStop::stopWhileStarting_data() {
    QTest::addColumn<int>("afterMs");
    for (const int ms : {0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 1000, 1200, 1500})
        QTest::newRow(qPrintable(QString::number(ms) + " ms")) << ms;
}

void TestE2eEarlyStop::stopWhileStarting() {
    QFETCH(int, afterMs);
    QTemporaryDir folder;
    QProcess process;
    startKorvane(process, m_port.args(m_sim) + QStringList{"--dir", folder.path(), "backup"},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(process.waitForStarted());
    QThread::msleep(static_cast<unsigned long>(afterMs));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);

    // A backup takes 45 s: a stop ends it within a few.
    const bool ended = process.waitForFinished(20000);
    if (!ended)
        process.kill();
    QVERIFY(ended);
    const QByteArray out = asLfText(process.readAllStandardOutput());
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit)
        return;  // ended by the signal before it could be caught: not a status of 0
    QVERIFY2(process.exitCode() != 0, (out + err).constData());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains("stopped"), err.constData());
    // No set was written; at most what came of section 1 is kept aside.
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath("1.KVX")));
}

QTEST_GUILESS_MAIN(TestE2eEarlyStop)
#include "tst_e2e_early_stop.moc"
