#include "port/SerialLink.h"

#include "pc/LinkLog.h"
#include "port/LinePort.h"
#include "port/NetworkAddress.h"
#include "port/NetworkPort.h"
#include "port/SerialPort.h"

#include <algorithm>
#include <thread>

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

// The time `count` characters need on the wire at 9600 baud.
std::chrono::microseconds wireTime(std::size_t count) {
    return kCharTime * static_cast<long long>(count);
}

}  // namespace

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
    // The state of a fresh port before it opens: a network port's set-up may bring data,
    // which is kept like any other.
    m_rx.clear();
    m_rxPos = 0;
    m_unsentEstimate = 0;
    m_limitReached = false;
    m_answerStarted = true;
    m_linesSinceSend = 0;
    auto sink = [this](const char* bytes, std::size_t n) { append(bytes, n); };
    std::string why;
    std::chrono::milliseconds share{0};
    if (isNetworkDevice(device)) {
        m_port = openNetworkPort(device, sink, m_connectLimit, m_cancel, why, share);
        if (!m_port)
            return fail(why, PortOpenFailure::NoConnection);
    } else {
        PortOpenFailure kind = PortOpenFailure::Other;
        m_port = openSerialPort(device, sink, why, kind);
        if (!m_port)
            return fail(why, kind);
    }
    m_device = device;
    m_answerShare = share;
    linklog::debug("opened " + device);
    return true;
}

void SerialLink::close() {
    if (!m_port) {
        m_device.clear();
        return;
    }
    const bool wasOpen = m_port->isOpen();
    if (const char* held = m_port->close()) {
        // The system did not hand back a cancelled read or write within the bound.
        // Destroying the port now would wait for it without end (on Windows the io_context
        // waits for every outstanding operation), and freeing its buffer could let a late
        // completion write into freed memory. The port's state is left behind instead: a few
        // kilobytes, once per such close, and the program goes on.
        linklog::warning(m_device + ": the system did not hand back a cancelled " +
                         std::string(held) + "; the port's state is left");
        (void)m_port.release();
    } else if (wasOpen) {
        linklog::debug("closed " + m_device);
    }
    m_port.reset();
    m_device.clear();
}

bool SerialLink::isOpen() const {
    return m_port && m_port->isOpen();
}

std::size_t SerialLink::pendingControlBytes() const {
    return m_port ? m_port->controlBytes() : 0;
}

void SerialLink::setPortLostHandler(std::function<void(const std::string&)> handler) {
    m_portLost = std::move(handler);
}

void SerialLink::reportFailure() {
    if (m_port && !m_port->failure().empty())
        portLost(m_port->failure());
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
    const bool arrived = m_port->receive(deadline);
    reportFailure();
    return arrived;
}

void SerialLink::pumpNow() {
    if (!isOpen())
        return;
    m_port->receive(Clock::now());
    reportFailure();
}

void SerialLink::lookAtPort() {
    if (!isOpen())
        return;
    m_port->checkDevice();
    if (!m_port->failure().empty()) {
        reportFailure();
        return;
    }
    pumpNow();
    // Only the newest bytes are held between exchanges, as a system's buffer would.
    if (pendingBytes() > kIdleHold) {
        m_rxPos = m_rx.size() - kIdleHold;
        compact();
    }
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
    m_unsentEstimate = 0;
    if (!isOpen())
        return;
    // What the port gives up while it empties its buffers is dropped here with the rest.
    m_port->purgeBoth();
    m_rx.clear();
    m_rxPos = 0;
    m_limitReached = false;
    reportFailure();
}

bool SerialLink::clearBuffersSeeing() {
    pumpNow();
    bool came = m_limitReached;
    for (std::size_t i = m_rxPos; i < m_rx.size() && !came; ++i)
        came = m_rx[i] != '\n';
    m_rx.clear();
    m_rxPos = 0;
    m_limitReached = false;
    clearTransmit();
    return came;
}

void SerialLink::clearTransmit() {
    m_unsentEstimate = 0;
    if (!isOpen())
        return;
    m_port->purgeTransmit();
    reportFailure();
}

void SerialLink::send(std::string_view bytes) {
    if (!isOpen() || bytes.empty())
        return;
    linklog::wire("tx", bytes);
    m_answerStarted = false;
    m_linesSinceSend = 0;
    m_port->queue(bytes);
    m_unsentEstimate += bytes.size();
    flushToSystem(Clock::now() + wireTime(m_unsentEstimate) + kDrainMargin);
}

void SerialLink::sendCommand(std::string_view text) {
    std::string bytes(text);
    bytes += '\r';
    send(bytes);
}

bool SerialLink::flushToSystem(Clock::time_point deadline) {
    while (isOpen() && m_port->sending()) {
        if (cancelled() || Clock::now() >= deadline)
            return false;
        m_port->flush(std::min(deadline, Clock::now() + kSlice));
        if (!m_port->failure().empty()) {
            reportFailure();
            return false;
        }
    }
    return isOpen();
}

void SerialLink::WaitDrained() {
    if (!isOpen())
        return;
    const auto wire = wireTime(m_unsentEstimate);
    const auto deadline = Clock::now() + wire + kDrainMargin;
    m_unsentEstimate = 0;
    if (!flushToSystem(deadline))
        return;
    if (m_port->drainsByWireTime()) {
        drainNetwork(wire);
        return;
    }
    while (isOpen() && !cancelled()) {
        const int queued = m_port->outputCount();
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
    while (isOpen() && !cancelled() && m_port->outputCount() > 0 && Clock::now() < sent)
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

void SerialLink::Delay(std::chrono::milliseconds pause) {
    if (pause <= pause.zero())
        return;
    const auto deadline = Clock::now() + pause;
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
