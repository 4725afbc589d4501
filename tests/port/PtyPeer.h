#pragma once

#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <string_view>

// The far end of a pseudo-terminal: the test plays the controller on the master side while
// the code under test opens the slave device like any serial port.
class PtyPeer {
public:
    PtyPeer() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char* name = ::ptsname(m_master);
        if (name)
            m_device = QString::fromLocal8Bit(name);
        // Hold the slave open ourselves and make it raw, so bytes pass unchanged before and
        // after the code under test opens and closes it.
        m_slave = ::open(name, O_RDWR | O_NOCTTY);
        termios tio{};
        if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
        }
    }
    ~PtyPeer() {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return m_master >= 0 && m_slave >= 0 && !m_device.isEmpty(); }
    QString device() const { return m_device; }
    std::string path() const { return m_device.toStdString(); }

    bool write(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // As write(), but gives up when the code under test has taken nothing for `ms`.
    bool writeWithin(std::string_view bytes, int ms) {
        const int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd p{m_master, POLLOUT, 0};
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (n < 0 && errno == EAGAIN && ::poll(&p, 1, ms) <= 0)
                break;
        }
        ::fcntl(m_master, F_SETFL, flags);
        return done == bytes.size();
    }

    // Everything the code under test has sent so far (waits up to `ms` for the first byte).
    std::string readAvailable(int ms = 200) {
        std::string out;
        fd_set set;
        for (;;) {
            FD_ZERO(&set);
            FD_SET(m_master, &set);
            timeval tv{0, (out.empty() ? ms : 20) * 1000};
            if (::select(m_master + 1, &set, nullptr, nullptr, &tv) <= 0)
                return out;
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Closes the controller's end: the code under test sees its port go away.
    // The far end goes away: the program's side sees the line gone and cannot open it again.
    // The slave stays held until the peer ends, so the device's name is not given to a new
    // pseudo-terminal (another test's, running beside this one) meanwhile.
    void hangUp() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_device;
};
