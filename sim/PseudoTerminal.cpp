/*
 * Opens a pseudo-terminal pair, sets its slave to raw 9600 8N1 and hands out the master as
 * non-blocking. open() takes the POSIX steps in order (open master, grant, unlock, name, open
 * slave), and any failure closes whatever was opened and reports the failing step with errno's
 * text. hangUp() closes both ends, optionally after waiting for the reader to drain.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvane::sim {

namespace {

std::string lastError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Raw so that every byte value passes unchanged in both directions.
bool makeRawSerial(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    // Clears size, parity, two-stop-bit and hardware flow control so CS8 below gives eight data
    // bits, no parity and one stop bit.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Without software flow control, bytes 0x11 and 0x13 pass as data instead of pausing the line.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A read on the slave returns as soon as one byte is there, with no timeout.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0) {
        return false;
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

std::optional<PseudoTerminal> PseudoTerminal::open(std::string* error) {
    auto fail = [&](const std::string& message, int master, int slave) {
        if (error) {
            *error = message;
        }
        if (slave >= 0) {
            ::close(slave);
        }
        if (master >= 0) {
            ::close(master);
        }
        return std::nullopt;
    };

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        return fail(lastError("posix_openpt"), -1, -1);
    }
    if (grantpt(master) != 0) {
        return fail(lastError("grantpt"), master, -1);
    }
    if (unlockpt(master) != 0) {
        return fail(lastError("unlockpt"), master, -1);
    }
    char name[256];
    if (ptsname_r(master, name, sizeof name) != 0) {
        return fail(lastError("ptsname_r"), master, -1);
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        return fail(lastError(name), master, -1);
    }
    if (!makeRawSerial(slave)) {
        return fail(lastError("termios"), master, slave);
    }
    const int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(master, F_SETFD, FD_CLOEXEC) != 0) {
        return fail(lastError("fcntl"), master, slave);
    }
    return PseudoTerminal(master, slave, name);
}

PseudoTerminal::PseudoTerminal(int master, int slave, std::string slavePath)
    : m_master(master), m_slave(slave), m_slavePath(std::move(slavePath)) {}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_master(other.m_master), m_slave(other.m_slave), m_slavePath(std::move(other.m_slavePath)) {
    other.m_master = -1;
    other.m_slave = -1;
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
}

void PseudoTerminal::hangUp(int linger) {
    // Bytes just written may not be counted as unread yet: a first pause lets them arrive.
    const timespec pause{0, 10'000'000};
    // Each step sleeps 10 ms; from the step where waited reaches 100 (110 ms slept) it stops once
    // nothing is unread or FIONREAD fails. linger 0 skips the wait; linger 250 sleeps at most 25
    // times.
    for (int waited = 0; m_slave >= 0 && waited < linger; waited += 10) {
        nanosleep(&pause, nullptr);
        int unread = 0;
        if (waited >= 100 && (ioctl(m_slave, FIONREAD, &unread) != 0 || unread == 0)) {
            break;
        }
    }
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
    // Marks both ends closed so a second hangUp, or the destructor after one, closes nothing
    // again.
    m_slave = m_master = -1;
}

}  // namespace korvane::sim
