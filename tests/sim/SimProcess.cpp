/*
 * Runs the simulator program as a child through QProcess and learns its device path from the first
 * line the child prints on standard output. Signals go straight to the child's pid with kill, so
 * the child can handle SIGTERM or SIGINT itself. Standard error is collected across calls, and
 * readSimReport turns a report file's "name value" lines into totals.
 */
#include "tests/sim/SimProcess.h"

#include "tests/sim/StateFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <sys/types.h>

// The child first gets the chance to exit on SIGTERM and a ten-second wait; only if it is still
// running after that is it killed outright.
SimProcess::~SimProcess() {
    if (isRunning()) {
        stop(SIGTERM);
    }
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SimProcess::program() {
    QString dir = qEnvironmentVariable("KORVANE_BIN_DIR");
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath();
    }
    return QDir(dir).filePath(QStringLiteral("korvane-sim"));
}

void SimProcess::setEnvironment(const QProcessEnvironment& environment) {
    m_process.setProcessEnvironment(environment);
}

bool SimProcess::start(const QStringList& args) {
    m_process.start(program(), args);
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    // After the process starts, its first stdout line is awaited for up to ten seconds in 100 ms
    // polls; if the child exits first or the time runs out, start fails.
    QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !isRunning()) {
            return false;
        }
        m_process.waitForReadyRead(100);
    }
    // Trimming drops the line end, so a blank first line leaves an empty device and start returns
    // false.
    m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_device.isEmpty();
}

bool SimProcess::stop(int signal) {
    if (!isRunning()) {
        return true;
    }
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
    return m_process.waitForFinished(10000);
}

// Returns false both when nothing is running and when kill fails; unlike stop it does not wait for
// an exit.
bool SimProcess::sendSignal(int signal) {
    return isRunning() && ::kill(static_cast<pid_t>(m_process.processId()), signal) == 0;
}

QByteArray SimProcess::standardError() {
    // QProcess hands out each piece of standard error only once, so every call appends what is new
    // to m_stderr and returns everything gathered so far.
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

SimReport readSimReport(const QString& path) {
    SimReport report;
    for (const QByteArray& line : readWholeFile(path).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Lines that are not exactly two space-separated words are skipped, as are unknown names;
        // a name seen twice keeps its last value, so "sent 120" then "sent 130" gives 130.
        if (parts.size() != 2) {
            continue;
        }
        if (parts[0] == "lost") {
            report.lost = parts[1].toLongLong();
        } else if (parts[0] == "sent") {
            report.sent = parts[1].toLongLong();
        } else if (parts[0] == "received") {
            report.received = parts[1].toLongLong();
        }
    }
    return report;
}
