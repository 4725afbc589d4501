#include "SerialLink.h"

#include "ComPortSession.h"
#include "LinkLog.h"
#include "NetworkAddress.h"

// Asio first: on Windows it brings in winsock2.h, which must come before windows.h.
#include "NetworkConnect.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/serial_port.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

using namespace std::chrono_literals;

// No single wait is longer than this, so a cancel is seen promptly.
constexpr auto kSlice = 50ms;
// One character of 10 bits at 9600 baud.
constexpr auto kCharTime = std::chrono::microseconds(1042);
constexpr auto kDrainMargin = 250ms;
// How long a network port's socket may take to have its bytes acknowledged before the drain
// goes on to their wire time anyway.
constexpr auto kNetworkSendLimit = 2s;
// How long Delay lets a stream gather once bytes have come.
// While a reply line is still arriving: about five characters at 9600 baud.
constexpr auto kLineGather = std::chrono::milliseconds(5);
// The longest gather for an answer's first line, when the last answer's first line says how
// long it will be: about a dozen characters, a short answer whole.
constexpr auto kAnswerGather = std::chrono::milliseconds(12);
constexpr auto kGather = 20ms;
// How long a purge or a close waits for the system to hand back cancelled reads and writes.
constexpr auto kSettleLimit = 500ms;
constexpr std::size_t kReadChunk = 4096;
// Telnet answers and requests owed to a server, waiting behind a write it does not take: a
// negotiation owes a few dozen bytes, each emptying of the buffers a few more.
constexpr std::size_t kControlLimit = std::size_t(64) << 10;

// The time `count` characters need on the wire at 9600 baud.
std::chrono::microseconds wireTime(std::size_t count) {
    return kCharTime * static_cast<long long>(count);
}

#ifdef _WIN32
// "COM10" and above only open through the device namespace; "COM1" opens either way.
std::string windowsDeviceName(const std::string& device) {
    if (device.rfind("\\\\", 0) == 0)
        return device;
    return "\\\\.\\" + device;
}
#else
std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// Opens the device for this link alone and in raw mode: no echo, no line editing, no
// translation of CR or LF, reads that wait for at least one byte (which Asio's non-blocking
// reads rely on), modem lines ignored. Returns the descriptor, or -1 with `error` filled and
// `code` set to the errno value that says why; `before` receives the device's settings as
// they were, for close() to put back.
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
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(errno, true);
    return fd;
}
#endif

}  // namespace

PortOpenFailure openFailureOf(int systemError) {
#ifdef _WIN32
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_SUCCESS:
            return PortOpenFailure::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return PortOpenFailure::NoDevice;
        // Windows opens a COM port for one program at a time and turns the others away with
        // "access denied"; there are no per-user rights on serial ports to lack.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return PortOpenFailure::InUse;
        default:
            return PortOpenFailure::Other;
    }
#else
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
#endif
}

// The Asio side of an open port, made afresh by every open() and dropped by close(): the
// io_context that only this link runs, the port, and the state of the one
// read and the one write that may be outstanding.
struct SerialLink::Port {
    asio::io_context io;  // first: destroyed after the objects that use it
    asio::serial_port port{io};
    asio::ip::tcp::socket socket{io};        // instead of the serial port, for a network port
    bool networked = false;                  // the socket is the line
    std::unique_ptr<ComPortSession> telnet;  // the socket speaks Telnet with COM port control
    std::string control;  // Telnet answers owed to the server, sent before any data
    std::string decoded;  // the data bytes of the last read, Telnet taken out
    std::vector<char> readBuffer = std::vector<char>(kReadChunk);
    bool reading = false;  // a read is outstanding
    bool writing = false;  // a write is outstanding
    bool arrived = false;  // bytes came since the current wait began
    std::string outgoing;  // handed to send(), not yet given to the port
    std::string inFlight;  // the bytes of the outstanding write
    std::string failure;   // why the port failed; empty while it works
#ifndef _WIN32
    termios before{};  // the device's settings before the open
#endif

    bool isOpen() const {
        return networked ? socket.is_open() : port.is_open();
    }

    // Calls `f` with the line: the serial port, or the socket of a network port.
    template <class F>
    void withLine(F f) {
        if (networked)
            f(socket);
        else
            f(port);
    }

    void startRead(SerialLink& link) {
        if (reading || !failure.empty() || !isOpen())
            return;
        reading = true;
        withLine([&](auto& line) {
            line.async_read_some(asio::buffer(readBuffer),
                                 [this, &link](const asio::error_code& ec, std::size_t n) {
                                     reading = false;
                                     if (n > 0)
                                         received(link, n);
                                     noteError(ec);
                                 });
        });
    }

    // Bytes from the line: Telnet's commands answered and taken out, the data kept.
    void received(SerialLink& link, std::size_t n) {
        if (!telnet) {
            arrived = true;
            link.append(readBuffer.data(), n);
            return;
        }
        decoded.clear();
        const auto owed = control.size();
        telnet->receive(std::string_view(readBuffer.data(), n), decoded, control);
        if (!decoded.empty()) {
            arrived = true;
            link.append(decoded.data(), decoded.size());
        }
        if (telnet->stage() == ComPortSession::Stage::Failed && failure.empty())
            failure = telnet->failure();
        if (control.size() > owed)
            owe();
    }

    // Sends what is owed to the server, or, while a write waits, keeps it for later within
    // its bound: a server that takes nothing while it is owed that much is gone.
    void owe() {
        if (control.size() > kControlLimit) {
            control.clear();
            control.shrink_to_fit();
            if (failure.empty())
                failure = "the server takes nothing that is sent to it";
            return;
        }
        startWrite();
    }

    void startWrite() {
        if (writing || (outgoing.empty() && control.empty()) || !failure.empty() || !isOpen())
            return;
        inFlight = std::move(control);
        control.clear();
        inFlight += telnet ? ComPortSession::encode(outgoing) : outgoing;
        outgoing.clear();
        writing = true;
        withLine([&](auto& line) {
            asio::async_write(line, asio::buffer(inFlight),
                              [this](const asio::error_code& ec, std::size_t) {
                                  writing = false;
                                  inFlight.clear();
                                  noteError(ec);
                                  if (!ec)
                                      startWrite();
                              });
        });
    }

    void noteError(const asio::error_code& ec) {
        if (!ec || ec == asio::error::operation_aborted || !failure.empty())
            return;
        // The far end of a network port going away is the lost cable of a serial one.
        if (networked && (ec == asio::error::eof || ec == asio::error::connection_reset ||
                          ec == asio::error::connection_aborted || ec == asio::error::broken_pipe))
            failure = "connection closed by the server";
        else
            failure = ec.message();
    }

    // Runs one ready handler, or waits for one until `deadline` (the io_context's own wait:
    // epoll or the completion port with a time-out, no timer to set and take back at every
    // wait). A deadline already past still runs what is ready. False when nothing ran.
    bool runOne(Clock::time_point deadline) {
        if (Clock::now() >= deadline)
            return io.poll_one() > 0;
        return io.run_one_until(deadline) > 0;
    }

    // Runs the cancelled read and write to their handlers, within a bound.
    void settle() {
        const auto limit = Clock::now() + kSettleLimit;
        io.restart();
        while ((reading || writing) && io.run_one_until(limit) > 0) {
        }
    }

    void cancelAll() {
        asio::error_code ignored;
        withLine([&](auto& line) { line.cancel(ignored); });
        settle();
    }

    // True while the system still holds a read or a write of ours: its buffer may yet be
    // written to, and the io_context's destructor would wait for it.
    bool busy() const {
        return reading || writing;
    }
};

SerialLink::SerialLink() = default;

SerialLink::SerialLink(Limits limits) : m_limits(limits) {}

SerialLink::~SerialLink() {
    close();
}

bool SerialLink::open(const std::string& device, std::string* error, PortOpenFailure* failure) {
    close();
    if (failure)
        *failure = PortOpenFailure::None;
    auto fail = [&](const std::string& why, PortOpenFailure kind) {
        if (error)
            *error = why;
        if (failure)
            *failure = kind;
        linklog::debug("cannot open " + device + ": " + why);
        return false;
    };
    if (device.empty())
        return fail("no device", PortOpenFailure::NoDevice);
    if (isNetworkDevice(device)) {
        std::string why;
        if (!openNetwork(device, why))
            return fail(why, PortOpenFailure::NoConnection);
        return true;
    }

    auto port = std::make_unique<Port>();
    asio::error_code ec;
#ifdef _WIN32
    // Asio's own open sets the read time-outs to 1, 0, 0 (a read waits for its first byte,
    // then returns what has come), which works on Windows and under Wine alike.
    port->port.open(windowsDeviceName(device), ec);
    if (ec)
        return fail(ec.message(), openFailureOf(ec.value()));
#else
    std::string why;
    int code = 0;
    const int fd = openExclusive(device, port->before, why, code);
    if (fd < 0)
        return fail(why, openFailureOf(code));
    port->port.assign(fd, ec);
    if (ec) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail(ec.message(), PortOpenFailure::Other);
    }
#endif
    using Serial = asio::serial_port;
    port->port.set_option(Serial::baud_rate(9600), ec);
    if (!ec)
        port->port.set_option(Serial::character_size(8), ec);
    if (!ec)
        port->port.set_option(Serial::parity(Serial::parity::none), ec);
    if (!ec)
        port->port.set_option(Serial::stop_bits(Serial::stop_bits::one), ec);
    if (!ec)
        port->port.set_option(Serial::flow_control(Serial::flow_control::none), ec);
    if (ec) {
#ifndef _WIN32
        ::tcsetattr(port->port.native_handle(), TCSANOW, &port->before);
        ::ioctl(port->port.native_handle(), TIOCNXCL);
#endif
        asio::error_code ignored;
        port->port.close(ignored);
        return fail(ec.message(), PortOpenFailure::Other);
    }

#ifdef _WIN32
    // DTR up while the port is open, as every POSIX system does on open (Asio's open leaves
    // it down). Some lines cannot show it (Wine on a pseudo-terminal); that is no failure.
    ::EscapeCommFunction(port->port.native_handle(), SETDTR);
#endif

    m_port = std::move(port);
    opened(device);
    return true;
}

void SerialLink::opened(const std::string& device) {
    m_device = device;
    m_rx.clear();
    m_rxPos = 0;
    m_unsentEstimate = 0;
    m_limitReached = false;
    m_answerShare = std::chrono::milliseconds::zero();
    m_answerStarted = true;
    linklog::debug("opened " + device);
}

bool SerialLink::openNetwork(const std::string& device, std::string& error) {
    std::string invalid;
    const auto address = parseNetworkAddress(device, &invalid);
    if (!address) {
        error = "not a network port: " + device + " - " + invalid;
        return false;
    }
    const std::string connectFailure = "cannot connect to " + address->hostPort() + " - ";
    const auto deadline = Clock::now() + m_connectLimit;
    auto port = std::make_unique<Port>();
    port->networked = true;
    std::chrono::microseconds connectTime{};
    const std::string why =
        connectSocket(port->io, port->socket, *address, m_connectLimit, &connectTime);
    if (!why.empty()) {
        error = connectFailure + why;
        return false;
    }
    m_port = std::move(port);
    opened(device);
    m_answerShare = networkShare(connectTime);
    linklog::debug(device + ": answers may come " + std::to_string(m_answerShare.count()) +
                   " ms later than on a cable");
    if (address->kind == NetworkAddress::Kind::Raw)
        return true;

    // Telnet with COM port control: the far port is usable once the server has agreed to
    // binary data both ways and has set it to 9600,N,8,1, all within the same time limit as
    // the connection. Data that comes meanwhile is kept like any other.
    Port& p = *m_port;
    m_opening = true;
    p.telnet = std::make_unique<ComPortSession>();
    p.control = p.telnet->start();
    p.io.restart();
    p.startWrite();
    while (isOpen() && p.failure.empty() &&
           p.telnet->stage() == ComPortSession::Stage::Negotiating && Clock::now() < deadline &&
           !cancelled()) {
        pump(std::min(deadline, Clock::now() + kSlice));
    }
    m_opening = false;
    std::string failed;
    if (p.telnet->stage() == ComPortSession::Stage::Failed)
        failed = p.telnet->failure();
    else if (!p.failure.empty())
        failed = p.failure;
    else if (p.telnet->stage() != ComPortSession::Stage::Ready)
        failed = cancelled() ? "stopped" : noAnswerText(m_connectLimit);
    if (failed.empty())
        return true;
    // Not a lost port: it never was a usable one.
    close();
    error = connectFailure + failed;
    return false;
}

void SerialLink::close() {
    if (m_port && m_port->networked && m_port->socket.is_open()) {
        asio::error_code ignored;
        m_port->socket.cancel(ignored);
        m_port->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_port->socket.close(ignored);
        linklog::debug("closed " + m_device);
    } else if (m_port && m_port->port.is_open()) {
#ifndef _WIN32
        // Give the device back as it was found, and to everyone, before the descriptor goes:
        // another holder of it (a console, a test's far end, a simulator) may keep it open
        // past our close.
        ::tcsetattr(m_port->port.native_handle(), TCSANOW, &m_port->before);
        ::ioctl(m_port->port.native_handle(), TIOCNXCL);
#endif
        asio::error_code ignored;
        m_port->port.cancel(ignored);
        m_port->port.close(ignored);
        linklog::debug("closed " + m_device);
    }
    if (m_port) {
        // The cancelled read and write come back (closing the handle ends them too), within
        // a bound.
        m_port->settle();
        if (m_port->busy()) {
            // The system did not hand them back within the bound. Destroying the
            // io_context now would wait for them without end (on Windows it waits for every
            // outstanding operation), and freeing their buffers could let a late completion
            // write into freed memory. The port's state is left behind instead: a few
            // kilobytes, once per such close, and the program goes on.
            linklog::warning(m_device + ": the system did not hand back a cancelled " +
                             (m_port->reading ? "read" : "write") + "; the port's state is left");
            (void)m_port.release();
        }
    }
    // Dropping the io_context discards whatever handlers are left; none of them runs.
    m_port.reset();
    m_device.clear();
}

bool SerialLink::isOpen() const {
    return m_port && m_port->isOpen();
}

std::size_t SerialLink::pendingControlBytes() const {
    return m_port ? m_port->control.size() : 0;
}

void SerialLink::setPortLostHandler(std::function<void(const std::string&)> handler) {
    m_portLost = std::move(handler);
}

void SerialLink::reportFailure() {
    if (m_port && !m_port->failure.empty() && !m_opening)
        portLost(m_port->failure);
}

void SerialLink::portLost(std::string why) {
    // `why` is a copy: the port's own record of the failure goes with the port in close().
    const std::string message = m_device + ": " + why;
    linklog::warning("port lost: " + message);
    close();
    if (m_portLost)
        m_portLost(message);
}

void SerialLink::append(const char* bytes, std::size_t n) {
    linklog::wire("rx", std::string_view(bytes, n));
    if (n > 0)
        m_answerStarted = true;
    // Past a limit the bytes are taken from the port (so the system's buffer does not fill)
    // and dropped.
    if (m_limitReached)
        return;
    if (pendingBytes() + n > m_limits.buffer) {
        reachLimit("more than " + std::to_string(m_limits.buffer) + " bytes received and not read");
        return;
    }
    compact();
    m_rx.append(bytes, n);
}

void SerialLink::reachLimit(const std::string& what) {
    m_limitReached = true;
    m_rx.clear();
    m_rx.shrink_to_fit();
    m_rxPos = 0;
    linklog::warning(m_device + ": " + what + "; the exchange is ended");
}

bool SerialLink::pump(Clock::time_point deadline) {
    if (!isOpen())
        return false;
    Port& p = *m_port;
    p.arrived = false;
    p.io.restart();
    p.startRead(*this);
    while (!p.arrived && p.failure.empty()) {
        if (!p.runOne(deadline))
            break;
        // A read that ended without bytes (possible on Windows) is simply asked again.
        if (!p.arrived)
            p.startRead(*this);
    }
    const bool arrived = p.arrived;
    reportFailure();
    return arrived;
}

void SerialLink::pumpNow() {
    if (!isOpen())
        return;
    Port& p = *m_port;
    p.io.restart();
    p.startRead(*this);
    p.io.poll();
    reportFailure();
}

void SerialLink::compact() {
    if (m_rxPos > 65536 && m_rxPos * 2 > m_rx.size()) {
        m_rx.erase(0, m_rxPos);
        m_rxPos = 0;
    }
}

void SerialLink::ClearBuffers() {
    m_rx.clear();
    m_rxPos = 0;
    m_limitReached = false;
    if (!isOpen())
        return;
    Port& p = *m_port;
#ifdef _WIN32
    // A read in progress may already hold bytes: let it finish, then drop them with the rest.
    p.cancelAll();
    if (p.busy())
        linklog::debug(m_device + ": a cancelled read was not handed back within the bound");
#else
    if (p.networked) {
        p.cancelAll();
    } else {
        // An outstanding read holds no bytes until the system has them (the reactor reads
        // only once the device is ready), so it stays; one that has completed and waits for
        // its handler gives up its bytes here, to be dropped with the rest.
        p.io.restart();
        p.io.poll();
    }
#endif
    m_rx.clear();
    m_rxPos = 0;
    m_limitReached = false;
    if (p.networked) {
        // What the socket already holds is taken (Telnet's commands in it still count) and
        // dropped; the server empties the far port's receive buffer on request.
        pumpNow();
        m_rx.clear();
        m_rxPos = 0;
        m_limitReached = false;
        // Taking those bytes may have found the connection closed, and the port with it.
        if (!isOpen())
            return;
        if (m_port->telnet) {
            m_port->control += ComPortSession::purge(ComPortSession::Purge::Receive);
            m_port->owe();
        }
    } else {
#ifdef _WIN32
        ::PurgeComm(p.port.native_handle(), PURGE_RXABORT | PURGE_RXCLEAR);
#else
        if (!p.writing && p.failure.empty()) {
            // Both of the system's buffers in one call, received bytes first as below.
            p.outgoing.clear();
            m_unsentEstimate = 0;
            ::tcflush(p.port.native_handle(), TCIOFLUSH);
            return;
        }
        ::tcflush(p.port.native_handle(), TCIFLUSH);
#endif
    }
    reportFailure();
    clearTransmit();
}

void SerialLink::clearTransmit() {
    m_unsentEstimate = 0;
    if (!isOpen())
        return;
    Port& p = *m_port;
    p.outgoing.clear();
    if (p.networked) {
        // A write the socket has begun goes out whole (cutting it could cut a Telnet command
        // in two); the server drops what it has not yet sent to the far port.
        if (p.telnet) {
            p.control += ComPortSession::purge(ComPortSession::Purge::Transmit);
            p.io.restart();
            p.owe();
            p.io.poll();
        }
        reportFailure();
        return;
    }
    if (p.writing)
        p.cancelAll();
#ifdef _WIN32
    ::PurgeComm(p.port.native_handle(), PURGE_TXABORT | PURGE_TXCLEAR);
#else
    ::tcflush(p.port.native_handle(), TCOFLUSH);
#endif
    reportFailure();
}

void SerialLink::send(std::string_view bytes) {
    if (!isOpen() || bytes.empty())
        return;
    linklog::wire("tx", bytes);
    m_answerStarted = false;
    m_linesSinceSend = 0;
    m_port->outgoing.append(bytes);
    m_unsentEstimate += bytes.size();
    flushToSystem(Clock::now() + wireTime(m_unsentEstimate) + kDrainMargin);
}

void SerialLink::sendCommand(std::string_view text) {
    std::string bytes(text);
    bytes += '\r';
    send(bytes);
}

bool SerialLink::flushToSystem(Clock::time_point deadline) {
    while (isOpen() && (m_port->writing || !m_port->outgoing.empty())) {
        if (cancelled() || Clock::now() >= deadline)
            return false;
        Port& p = *m_port;
        p.io.restart();
        p.startWrite();
        // Receiving goes on meanwhile, as in every other wait.
        p.startRead(*this);
        const auto sliceEnd = std::min(deadline, Clock::now() + kSlice);
        while (p.writing && p.failure.empty()) {
            if (!p.runOne(sliceEnd))
                break;
            p.startRead(*this);
        }
        if (!p.failure.empty()) {
            reportFailure();
            return false;
        }
    }
    return isOpen();
}

int SerialLink::driverOutputCount() const {
    if (!isOpen())
        return 0;
    if (m_port->networked) {
#ifdef __linux__
        // Bytes the socket holds that the server has not yet acknowledged.
        int queued = 0;
        if (::ioctl(m_port->socket.native_handle(), TIOCOUTQ, &queued) != 0)
            return 0;
        return queued;
#else
        return 0;
#endif
    }
#ifdef _WIN32
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(m_port->port.native_handle(), &errors, &stat))
        return 0;
    return static_cast<int>(stat.cbOutQue);
#else
    int queued = 0;
    if (::ioctl(m_port->port.native_handle(), TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
#endif
}

void SerialLink::WaitDrained() {
    if (!isOpen())
        return;
    const auto wire = wireTime(m_unsentEstimate);
    const auto deadline = Clock::now() + wire + kDrainMargin;
    m_unsentEstimate = 0;
    if (!flushToSystem(deadline))
        return;
    if (m_port->networked) {
        drainNetwork(wire);
        return;
    }
    while (isOpen() && !cancelled()) {
        const int queued = driverOutputCount();
        if (queued <= 0 || Clock::now() >= deadline)
            return;
        // Receiving doubles as the pause between two looks at the driver's count: about the
        // time the bytes still queued need, at least 1 ms, at most one slice.
        const std::chrono::microseconds rest = std::clamp<std::chrono::microseconds>(
            wireTime(static_cast<std::size_t>(queued)), 1ms, kSlice);
        pump(std::min(deadline, Clock::now() + rest));
    }
}

void SerialLink::drainNetwork(std::chrono::microseconds wire) {
    // The socket has the bytes; let it send them (the server's acknowledgement, where the
    // system can tell), within the usual bound.
    const auto sent = Clock::now() + kNetworkSendLimit;
    while (isOpen() && !cancelled() && driverOutputCount() > 0 && Clock::now() < sent)
        pump(std::min(sent, Clock::now() + 1ms));
    // Then the far port needs their time on the wire, receiving meanwhile.
    const auto onWire = Clock::now() + wire;
    while (isOpen() && !cancelled() && Clock::now() < onWire)
        pump(std::min(onWire, Clock::now() + kSlice));
}

bool SerialLink::ReadReplyNotBefore(std::string& rxLine, Clock::time_point notBefore) {
    rxLine.clear();
    auto lastByte = Clock::now();
    for (;;) {
        if (m_limitReached)
            return false;
        bool tookAny = false;
        while (m_rxPos < m_rx.size()) {
            const char c = m_rx[m_rxPos++];
            tookAny = true;
            if (c == '\r') {
                lineEnded(rxLine.size() + 1);
                return true;
            }
            if (c == '\n')
                continue;
            if (rxLine.size() >= m_limits.line) {
                // What came stays in rxLine, as after a silence.
                reachLimit("a reply line longer than " + std::to_string(m_limits.line) + " bytes");
                return false;
            }
            rxLine += c;
        }
        if (tookAny)
            lastByte = Clock::now();
        if (!isOpen() || cancelled())
            return false;
        // Until the answer's first byte has come, the network's share is waited for too.
        const auto giveUp = std::max(lastByte, notBefore) + m_replySilence + firstByteShare();
        if (Clock::now() >= giveUp)
            return false;
        if (pump(std::min(giveUp, Clock::now() + kSlice)) &&
            m_rx.find('\r', m_rxPos) == std::string::npos) {
            // The line is still coming: let a few more characters gather before looking
            // again, rather than waking for each one (a long line at 960 bytes a second).
            const auto left = giveUp - Clock::now();
            if (left > Clock::duration::zero())
                std::this_thread::sleep_for(std::min<Clock::duration>(left, kLineGather));
        }
    }
}

bool SerialLink::waitForLine(Clock::time_point deadline) {
    return receiveUntilLine(deadline + firstByteShare());
}

bool SerialLink::receiveUntilLine(Clock::time_point deadline) {
    // Bytes already looked at are not looked at again; nothing is taken meanwhile, so they
    // stay where they are relative to the read position.
    std::size_t checked = 0;
    for (;;) {
        if (const auto cr = m_rx.find('\r', m_rxPos + checked); cr != std::string::npos) {
            lineEnded(cr - m_rxPos + 1);
            return true;
        }
        checked = m_rx.size() - m_rxPos;
        if (!isOpen() || cancelled() || Clock::now() >= deadline)
            return false;
        if (pump(std::min(deadline, Clock::now() + kSlice)) &&
            m_rx.find('\r', m_rxPos + checked) == std::string::npos) {
            // As in ReadReply: let the rest of the line gather rather than wake for each byte.
            const auto left = deadline - Clock::now();
            if (left > Clock::duration::zero())
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(left, gather(m_rx.size() - m_rxPos)));
        }
    }
}

void SerialLink::lineEnded(std::size_t length) {
    if (m_linesSinceSend++ == 0)
        m_firstLineLength = length;
}

SerialLink::Clock::duration SerialLink::gather(std::size_t lineSoFar) const {
    // An answer's first line is mostly as long as the last answer's was (one value, one
    // confirmation): its CR is due after the characters still missing, so one wake-up takes
    // the rest whole. Past that guess, or in the lines that follow, a few characters at a time.
    if (m_linesSinceSend == 0 && m_firstLineLength > lineSoFar) {
        const auto rest = wireTime(m_firstLineLength - lineSoFar) + kCharTime / 2;
        return std::min<Clock::duration>(rest, kAnswerGather);
    }
    return kLineGather;
}

std::optional<char> SerialLink::takeChar() {
    if (m_limitReached)
        return std::nullopt;
    if (m_rxPos >= m_rx.size())
        pumpNow();
    // Through a network the answer's first line may still be on its way: it is waited for
    // (until a CR is there) for the network's share, no longer.
    if (m_rxPos >= m_rx.size() && firstByteShare() > Clock::duration::zero() && !cancelled())
        receiveUntilLine(Clock::now() + firstByteShare());
    if (m_limitReached || m_rxPos >= m_rx.size())
        return std::nullopt;
    return m_rx[m_rxPos++];
}

SerialLink::QuietResult SerialLink::waitQuiet(std::chrono::milliseconds quiet,
                                              Clock::time_point deadline) {
    QuietResult result;
    auto lastByte = Clock::now();
    for (;;) {
        // What has come is looked at once and dropped.
        if (m_rxPos < m_rx.size()) {
            const bool ends =
                std::all_of(m_rx.begin() + static_cast<std::ptrdiff_t>(m_rxPos), m_rx.end(),
                            [](char c) { return c == '\r' || c == '\n'; });
            result.onlyLineEnds = result.onlyLineEnds && ends;
            m_rx.clear();
            m_rxPos = 0;
            lastByte = Clock::now();
        }
        if (!isOpen() || cancelled())
            return result;
        const auto now = Clock::now();
        if (now >= lastByte + quiet) {
            result.quiet = true;
            return result;
        }
        if (now >= deadline)
            return result;
        if (pump(std::min({lastByte + quiet, deadline, now + kSlice})) && m_limitReached) {
            // Past a limit the bytes are dropped unseen: they are not known to be line ends.
            result.onlyLineEnds = false;
            lastByte = Clock::now();
        }
    }
}

std::chrono::milliseconds SerialLink::firstByteShare() const {
    return m_answerStarted ? std::chrono::milliseconds::zero() : m_answerShare;
}

void SerialLink::Delay(int ms) {
    if (ms <= 0)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (isOpen() && !cancelled()) {
        if (Clock::now() >= deadline)
            return;
        if (pump(std::min(deadline, Clock::now() + kSlice))) {
            // Let a stream gather for a moment: a wake-up per byte at 960 bytes a second
            // costs CPU for nothing, and the system holds far more than 20 ms of bytes.
            const auto left = deadline - Clock::now();
            if (left > Clock::duration::zero())
                std::this_thread::sleep_for(std::min<Clock::duration>(left, kGather));
        }
    }
}
