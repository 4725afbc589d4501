/*
 * Drives a serial device with plain POSIX calls: open sets it raw at 9600 baud, write pushes every
 * byte through a non-blocking descriptor, and reads gather bytes until a test on everything read
 * so far holds or a deadline passes. All members share one descriptor, which is -1 while closed,
 * so open must succeed before any read or write.
 */
#include "tests/sim/RawPort.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

RawPort::~RawPort() {
    close();
}

bool RawPort::open(const QString& device) {
    // Closing first means a second open never leaks the earlier descriptor.
    close();
    m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) {
        close();
        return false;
    }
    // cfmakeraw turns off echo, line editing and byte translation, so CR, LF and NUL pass as sent;
    // CLOCAL ignores modem lines and CREAD turns the receiver on.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        close();
        return false;
    }
    return true;
}

void RawPort::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool RawPort::write(const QByteArray& bytes) {
    qsizetype done = 0;
    QDeadlineTimer deadline(10000);
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN, EINTR or a zero-byte write waits up to 50 ms for room and retries until the
        // 10-second deadline; any other error fails at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        pollfd pfd{m_fd, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return true;
}

QByteArray RawPort::readUntil(const std::function<bool(const QByteArray&)>& done, int timeoutMs) {
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    while (!done(bytes)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            break;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        // Each wait is capped at 100 ms, so the deadline and done are checked again often, even
        // while no data comes.
        if (::poll(&pfd, 1, static_cast<int>(qMin<qint64>(left, 100))) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
        }
    }
    return bytes;
}

QByteArray RawPort::readCount(qsizetype count, int timeoutMs) {
    return readUntil([count](const QByteArray& b) { return b.size() >= count; }, timeoutMs);
}

QByteArray RawPort::readUntilEndsWith(const QByteArray& tail, int timeoutMs) {
    return readUntil([&tail](const QByteArray& b) { return b.endsWith(tail); }, timeoutMs);
}

QByteArray RawPort::readAvailable() {
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    // The descriptor is non-blocking, so read returns -1 once nothing is waiting, which ends the
    // loop.
    while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, n);
    }
    return bytes;
}
