#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

// The far end of a network port: a server on 127.0.0.1 that the test drives by hand. It
// listens on a free port at once; accept() takes the link's connection, and the test then
// writes, reads and closes as a device server would (or as a hostile one would).
class TcpPeer {
public:
    TcpPeer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            closeFd(m_listener);
            return;
        }
        m_port = ntohs(addr.sin_port);
    }
    ~TcpPeer() {
        closeFd(m_connection);
        closeFd(m_listener);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool ok() const { return m_listener >= 0; }
    int port() const { return m_port; }
    std::string address(std::string_view scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
    }

    // Takes the next connection, waiting up to `ms`.
    bool accept(int ms = 5000) {
        if (!readable(m_listener, ms))
            return false;
        closeFd(m_connection);
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_connection >= 0;
    }

    // A small receive buffer (set before accept(), inherited by the connection): a server
    // that never reads then holds back the client's writes after a few kilobytes.
    void shrinkReceiveBuffer() {
        const int size = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }

    bool write(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Writes what the socket takes without waiting; returns how much it took.
    std::size_t writeSome(std::string_view bytes) {
        const ssize_t n =
            ::send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // What the client has sent so far: waits up to `ms` for the first byte, then takes what
    // follows within 20 ms of the last.
    std::string readAvailable(int ms = 200) {
        std::string out;
        while (readable(m_connection, out.empty() ? ms : 20)) {
            char buf[4096];
            const ssize_t n = ::recv(m_connection, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // Reads until `count` bytes have come or `ms` have passed.
    std::string readCount(std::size_t count, int ms) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readable(m_connection, static_cast<int>(left.count())))
                break;
            char buf[4096];
            const ssize_t n = ::recv(m_connection, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // The server goes away: the connection closes, and nothing listens any more.
    void hangUp() {
        closeFd(m_connection);
        closeFd(m_listener);
    }

private:
    static bool readable(int fd, int ms) {
        if (fd < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
    }
    static void closeFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
};
