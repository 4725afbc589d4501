// Asio first: on Windows it brings in winsock2.h, which must come before windows.h.
#include "port/NetworkPort.h"

#include "pc/LinkLog.h"
#include "port/AsioStreamPort.h"
#include "port/ComPortSession.h"
#include "port/NetworkAddress.h"
#include "port/NetworkConnect.h"

#include <asio/ip/tcp.hpp>

#include <algorithm>

#ifndef _WIN32
#include <sys/ioctl.h>
#endif

namespace {

using namespace std::chrono_literals;

// No single wait is longer than this, so a cancel is seen promptly.
constexpr auto kSlice = 50ms;
// Telnet answers and requests owed to a server, waiting behind a write it does not take: a
// negotiation owes a few dozen bytes, each emptying of the buffers a few more.
constexpr std::size_t kControlLimit = std::size_t(64) << 10;

class NetworkPort final : public AsioStreamPort<asio::ip::tcp::socket> {
public:
    explicit NetworkPort(Sink sink) : AsioStreamPort(std::move(sink)) {}
    ~NetworkPort() override { close(); }

    asio::io_context& io() { return m_io; }
    asio::ip::tcp::socket& socket() { return m_stream; }

    // Telnet with COM port control: the far port is usable once the server has agreed to
    // binary data both ways and has set it to 9600,N,8,1, all by `deadline`. Empty when it
    // is; otherwise why not.
    std::string negotiate(Clock::time_point deadline, std::chrono::milliseconds limit,
                          const std::atomic<bool>& cancel) {
        m_telnet = std::make_unique<ComPortSession>();
        m_control = m_telnet->start();
        m_io.restart();
        startWrite();
        while (isOpen() && failure().empty() &&
               m_telnet->stage() == ComPortSession::Stage::Negotiating && Clock::now() < deadline &&
               !cancel.load()) {
            receive(std::min(deadline, Clock::now() + kSlice));
        }
        if (m_telnet->stage() == ComPortSession::Stage::Failed)
            return m_telnet->failure();
        if (!failure().empty())
            return failure();
        if (m_telnet->stage() != ComPortSession::Stage::Ready)
            return cancel.load() ? "stopped" : noAnswerText(limit);
        return {};
    }

    int outputCount() const override {
#ifdef __linux__
        // Bytes the socket holds that the server has not yet acknowledged.
        int queued = 0;
        auto& socket = const_cast<asio::ip::tcp::socket&>(m_stream);
        if (!isOpen() || ::ioctl(socket.native_handle(), TIOCOUTQ, &queued) != 0)
            return 0;
        return queued;
#else
        return 0;
#endif
    }

    void purgeReceive() override {
        if (!isOpen())
            return;
        // What the socket already holds is taken (Telnet's commands in it still count) and
        // goes to the link to be dropped; the server empties the far port's receive buffer
        // on request.
        cancelAll();
        receive(Clock::now());
        if (!isOpen() || !failure().empty())
            return;
        if (m_telnet) {
            m_control += ComPortSession::purge(ComPortSession::Purge::Receive);
            owe();
        }
    }

    void purgeTransmit() override {
        dropQueued();
        // A write the socket has begun goes out whole (cutting it could cut a Telnet command
        // in two); the server drops what it has not yet sent to the far port.
        if (m_telnet && isOpen()) {
            m_control += ComPortSession::purge(ComPortSession::Purge::Transmit);
            m_io.restart();
            owe();
            m_io.poll();
        }
    }

    bool drainsByWireTime() const override {
        return true;
    }
    std::size_t controlBytes() const override {
        return m_control.size();
    }

    const char* close() override {
        if (m_stream.is_open()) {
            asio::error_code ignored;
            m_stream.cancel(ignored);
            m_stream.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            m_stream.close(ignored);
        }
        settle();
        return held();
    }

protected:
    // Bytes from the line: Telnet's commands answered and taken out, the data kept.
    void received(const char* bytes, std::size_t n) override {
        if (!m_telnet) {
            AsioStreamPort::received(bytes, n);
            return;
        }
        m_decoded.clear();
        const auto owed = m_control.size();
        m_telnet->receive(std::string_view(bytes, n), m_decoded, m_control);
        if (!m_decoded.empty()) {
            noteArrived();
            deliver(m_decoded.data(), m_decoded.size());
        }
        if (m_telnet->stage() == ComPortSession::Stage::Failed)
            fail(m_telnet->failure());
        if (m_control.size() > owed)
            owe();
    }

    std::string encoded(const std::string& data) override {
        return m_telnet ? ComPortSession::encode(data) : data;
    }

    std::string why(const asio::error_code& ec) override {
        // The far end going away is the lost cable of a serial port.
        if (ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::connection_aborted || ec == asio::error::broken_pipe)
            return "connection closed by the server";
        return ec.message();
    }

private:
    // Sends what is owed to the server, or, while a write waits, keeps it for later within
    // its bound: a server that takes nothing while it is owed that much is gone.
    void owe() {
        if (m_control.size() > kControlLimit) {
            m_control.clear();
            m_control.shrink_to_fit();
            fail("the server takes nothing that is sent to it");
            return;
        }
        startWrite();
    }

    std::unique_ptr<ComPortSession> m_telnet;  // the socket speaks Telnet with COM port control
    std::string m_decoded;                     // the data bytes of the last read
};

}  // namespace

std::unique_ptr<LinePort> openNetworkPort(const std::string& device, LinePort::Sink sink,
                                          std::chrono::milliseconds connectLimit,
                                          const std::atomic<bool>& cancel, std::string& error,
                                          std::chrono::milliseconds& share) {
    std::string invalid;
    const auto address = parseNetworkAddress(device, &invalid);
    if (!address) {
        error = "not a network port: " + device + " - " + invalid;
        return nullptr;
    }
    const std::string connectFailure = "cannot connect to " + address->hostPort() + " - ";
    const auto deadline = LinePort::Clock::now() + connectLimit;
    auto port = std::make_unique<NetworkPort>(std::move(sink));
    std::chrono::microseconds connectTime{};
    const std::string why =
        connectSocket(port->io(), port->socket(), *address, connectLimit, &connectTime);
    if (!why.empty()) {
        error = connectFailure + why;
        return nullptr;
    }
    share = networkShare(connectTime);
    linklog::debug(device + ": answers may come " + std::to_string(share.count()) +
                   " ms later than on a cable");
    if (address->kind == NetworkAddress::Kind::Raw)
        return port;
    const std::string failed = port->negotiate(deadline, connectLimit, cancel);
    if (failed.empty())
        return port;
    // Not a lost port: it never was a usable one.
    error = connectFailure + failed;
    return nullptr;
}
