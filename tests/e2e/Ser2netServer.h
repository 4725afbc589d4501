#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// ser2net, the serial device server of Linux, in front of a simulated controller's device:
// one connection, raw TCP or Telnet with COM port control, on a free port of 127.0.0.1.
// Stopped (and waited for) when the object goes, so no test leaves one behind.
class Ser2netServer {
public:
    enum class Kind { Raw, Rfc2217 };

    Ser2netServer() = default;
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;
    ~Ser2netServer() { stop(); }

    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    }

    // A TCP port of 127.0.0.1 that nothing listens on: bound to port 0, then let go.
    static quint16 freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // Starts ser2net for `device` and waits until it listens. False with the reason in
    // error() when it does not.
    bool start(const QString& device, Kind kind) {
        m_kind = kind;
        m_port = freePort();
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!m_port || !file.open(QIODevice::WriteOnly)) {
            m_error = "no free port or no config file";
            return false;
        }
        const QString accepter =
            kind == Kind::Raw ? QStringLiteral("tcp") : QStringLiteral("telnet(rfc2217),tcp");
        // ser2net 4's YAML: one connection; 'local' ignores the modem lines a
        // pseudo-terminal does not have.
        file.write(QStringLiteral("connection: &korvane\n"
                                  "  accepter: %1,127.0.0.1,%2\n"
                                  "  connector: serialdev,%3,9600n81,local\n"
                                  "  options:\n"
                                  "    mdns: false\n"
                                  "    kickolduser: true\n")
                       .arg(accepter)
                       .arg(m_port)
                       .arg(device)
                       .toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(),
                        {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config,
                         QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
        if (!m_process.waitForStarted(5000)) {
            m_error = "ser2net did not start: " + m_process.errorString().toUtf8();
            return false;
        }
        QDeadlineTimer deadline(10000);
        while (!listening()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
                m_error = "ser2net does not listen: " + m_process.readAll();
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }

    // Ends it as an administrator would: SIGTERM, which closes every connection.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    QString address() const {
        return (m_kind == Kind::Raw ? QStringLiteral("tcp://127.0.0.1:")
                                    : QStringLiteral("rfc2217://127.0.0.1:")) +
               QString::number(m_port);
    }
    QByteArray error() const { return m_error; }

private:
    // The port in LISTEN state in /proc/net/tcp: looked at from outside, so that no probe
    // connection makes ser2net open the device.
    bool listening() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local =
            "0100007F:" + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
                return true;
        }
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    Kind m_kind = Kind::Raw;
    quint16 m_port = 0;
    QByteArray m_error;
};
