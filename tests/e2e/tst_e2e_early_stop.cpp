#include "tests/e2e/KorvaneProcess.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

// A controller behind a network port that says nothing: it listens on 127.0.0.1 and takes
// one connection.
class SilentServer {
public:
    SilentServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), size) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~SilentServer() {
        if (m_connection >= 0)
            ::close(m_connection);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // Waits up to `ms` for the connection.
    bool accept(int ms) {
        pollfd p{m_listener, POLLIN, 0};
        if (m_port == 0 || ::poll(&p, 1, ms) <= 0)
            return false;
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_connection >= 0;
    }

private:
    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
};

}  // namespace

// Ctrl-C (SIGINT; under Wine it reaches korvane.exe as CTRL_C_EVENT) at any moment from the
// start of korvane's own code (here: once it has connected to a network port, which it does
// first) to the run's first wait: the program always ends by its own handling of the stop,
// with status 1 and its word on standard error, never with status 0. Before the program's
// own code runs at all, what happens is the system's (natively: ended by the signal; under
// Wine: Wine's default handler, which ends a program with status 0; no program can change
// that).
class TestE2eEarlyStop : public QObject {
    Q_OBJECT

private slots:
    void stopWhileStarting_data();
    void stopWhileStarting();
};

void TestE2eEarlyStop::stopWhileStarting_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("afterMs");  // after the connection came
    // Raw TCP: the run starts at once. Telnet with COM port control: the connection waits
    // for the server's answers (up to 10 s), and the stop comes meanwhile.
    for (const char* scheme : {"tcp", "rfc2217"})
        for (const int ms : {0, 50, 400})
            QTest::newRow(qPrintable(QString("%1, %2 ms").arg(scheme).arg(ms))) << scheme << ms;
}

void TestE2eEarlyStop::stopWhileStarting() {
    QFETCH(QString, scheme);
    QFETCH(int, afterMs);
    QTemporaryDir folder;
    SilentServer server;
    QVERIFY(server.port() != 0);
    QProcess process;
    startKorvane(process,
                 {"--device", scheme + "://127.0.0.1:" + QString::number(server.port()), "--dir",
                  folder.path(), "backup"},
                 QProcessEnvironment::systemEnvironment(), {});
    QVERIFY(process.waitForStarted());
    QVERIFY(server.accept(30000));
    QThread::msleep(static_cast<unsigned long>(afterMs));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);

    // A backup against a silent controller takes 6 s and more: a stop ends it within a few.
    const bool ended = process.waitForFinished(20000);
    if (!ended)
        process.kill();
    QVERIFY(ended);
    const QByteArray out = asLfText(process.readAllStandardOutput());
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1,
             (QByteArray::number(process.exitCode()) + ": " + out + err).constData());
    QVERIFY2(err.contains("stopped"), err.constData());
    // No set was written.
    QVERIFY(!QFile::exists(QDir(folder.path()).filePath("1.KVX")));
}

QTEST_GUILESS_MAIN(TestE2eEarlyStop)
#include "tst_e2e_early_stop.moc"
