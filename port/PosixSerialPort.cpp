#include "pc/LinkLog.h"
#include "port/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 4096;

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// Opens the device for this link alone and in raw mode at 9600,N,8,1: no echo, no line
// editing, no translation of CR or LF, no handshaking of either kind, modem lines ignored,
// reads that never wait (the port is watched with poll). Returns the descriptor, or -1 with
// `error` filled and `code` set to the errno value that says why; `before` receives the
// device's settings as they were, for close() to put back.
int openExclusive(const std::string& device, termios& before, std::string& error, int& code) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
        error = systemMessage(code);
        return -1;
    }
    auto fail = [&](int why, bool exclusive) {
        code = why;
        error = systemMessage(why);
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return -1;
    };
    // TIOCEXCL refuses every later open of the device, except by a process with
    // CAP_SYS_ADMIN (root); the flock on the open device refuses those too, as long as they
    // ask for it, as this link does. Neither leaves a file behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno, false);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(errno, false);
    if (::tcgetattr(fd, &before) != 0)
        return fail(errno, true);
    termios tio = before;
    ::cfmakeraw(&tio);
    tio.c_iflag |= IGNPAR;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8;
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0)
        return fail(errno, true);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(errno, true);
    return fd;
}

// The whole milliseconds poll() is to wait for `deadline`, rounded up so that a wait never
// ends before it; 0 once it is past.
int pollTimeout(LinePort::Clock::time_point deadline) {
    const auto left = deadline - LinePort::Clock::now();
    if (left <= LinePort::Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 60000));
}

// A serial port (or a pseudo-terminal) through its descriptor: poll() waits, read() and
// write() move the bytes, one system call each, no event loop in between.
class PosixSerialPort final : public LinePort {
public:
    PosixSerialPort(int fd, const termios& before, Sink sink)
        : LinePort(std::move(sink)), m_fd(fd), m_before(before) {}
    ~PosixSerialPort() override { close(); }

    bool isOpen() const override { return m_fd >= 0; }

    bool receive(Clock::time_point deadline) override {
        if (!usable())
            return false;
        bool came = false;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (sending())
                p.events |= POLLOUT;
            const int ready = ::poll(&p, 1, came ? 0 : pollTimeout(deadline));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                fail(systemMessage(errno));
                return came;
            }
            if (ready == 0)
                return came;
            if ((p.revents & POLLOUT) != 0)
                writeSome();
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                came = readAll() || came;
            if (!usable() || came || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                return came;
        }
    }

    void queue(std::string_view bytes) override { m_outgoing.append(bytes); }
    bool sending() const override { return m_sent < m_outgoing.size(); }

    void flush(Clock::time_point deadline) override {
        if (!usable())
            return;
        writeSome();
        // What the system did not take at once goes when it has room; receiving goes on.
        while (usable() && sending() && Clock::now() < deadline)
            receive(deadline);
    }

    int outputCount() const override {
        int queued = 0;
        if (!isOpen() || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
            return 0;
        return queued;
    }

    // A read here is never in progress between two calls: what the system holds is all.
    void purgeReceive() override {
        if (isOpen())
            ::tcflush(m_fd, TCIFLUSH);
    }
    void purgeTransmit() override {
        dropQueued();
        if (isOpen())
            ::tcflush(m_fd, TCOFLUSH);
    }
    void purgeBoth() override {
        dropQueued();
        if (isOpen())
            ::tcflush(m_fd, TCIOFLUSH);
    }

    const char* close() override {
        if (m_fd < 0)
            return nullptr;
        // Give the device back as it was found, and to everyone, before the descriptor goes:
        // another holder of it (a console, a test's far end, a simulator) may keep it open
        // past our close.
        ::tcsetattr(m_fd, TCSANOW, &m_before);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        dropQueued();
        return nullptr;
    }

private:
    bool usable() const { return isOpen() && failure().empty(); }

    void dropQueued() {
        m_outgoing.clear();
        m_sent = 0;
    }

    // Reads until the system has nothing more. True when bytes came.
    bool readAll() {
        bool came = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (n > 0) {
                came = true;
                deliver(m_buffer, static_cast<std::size_t>(n));
                if (static_cast<std::size_t>(n) < sizeof m_buffer)
                    return came;
                continue;
            }
            if (n == 0) {
                fail("End of file");
                return came;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail(systemMessage(errno));
            return came;
        }
    }

    void writeSome() {
        while (usable() && sending()) {
            const ssize_t n = ::write(m_fd, m_outgoing.data() + m_sent, m_outgoing.size() - m_sent);
            if (n > 0) {
                m_sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                fail(systemMessage(errno));
            break;
        }
        if (!sending())
            dropQueued();
    }

    int m_fd;
    termios m_before;
    std::string m_outgoing;
    std::size_t m_sent = 0;  // bytes of m_outgoing already with the system
    char m_buffer[kReadChunk];
};

}  // namespace

PortOpenFailure openFailureOf(int systemError) {
    switch (systemError) {
        case 0:
            return PortOpenFailure::None;
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return PortOpenFailure::NoDevice;
        case EACCES:
        case EPERM:
            return PortOpenFailure::PermissionDenied;
        // A device held with TIOCEXCL refuses every later open with EBUSY, and a held flock
        // is reported as EBUSY by openExclusive().
        case EBUSY:
            return PortOpenFailure::InUse;
        default:
            return PortOpenFailure::Other;
    }
}

std::unique_ptr<LinePort> openSerialPort(const std::string& device, LinePort::Sink sink,
                                         std::string& error, PortOpenFailure& failure) {
    termios before{};
    int code = 0;
    const int fd = openExclusive(device, before, error, code);
    if (fd < 0) {
        failure = openFailureOf(code);
        return nullptr;
    }
    return std::make_unique<PosixSerialPort>(fd, before, std::move(sink));
}
