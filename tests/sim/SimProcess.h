#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

// korvane-sim run as a child process, the way the utility's own tests use it.
class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    // $KORVANE_BIN_DIR/korvane-sim, or beside the test program.
    static QString program();

    void setEnvironment(const QProcessEnvironment& environment);
    // Starts it and reads its first line, the device path.
    bool start(const QStringList& args);
    QString device() const { return m_device; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Sends the signal and waits for the exit; false if it did not exit.
    bool stop(int signal = SIGTERM);
    // Sends the signal and goes on (SIGUSR1: the controller is switched off and on).
    bool sendSignal(int signal);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray standardError();

private:
    QProcess m_process;
    QString m_device;
    QByteArray m_stderr;
};

// The totals korvane-sim keeps in its --report file; -1 where a line is missing.
struct SimReport {
    qint64 lost = -1;
    qint64 sent = -1;
    qint64 received = -1;
};

SimReport readSimReport(const QString& path);
