#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>

// A slow network between a client and a server on 127.0.0.1: every byte that comes in on one
// side goes out on the other `delay` later, both ways, as through a VPN or a cellular router.
// The gaps between bytes are kept, only shifted. A side that closes is passed on once what it
// sent has gone through. One connection at a time, each to the target afresh; the relay runs
// on a thread of its own until the object goes.
class DelayRelay {
public:
    DelayRelay(int targetPort, std::chrono::milliseconds delay)
        : m_targetPort(targetPort), m_delay(delay) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = loopback(0);
        socklen_t size = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            closeFd(m_listener);
            return;
        }
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DelayRelay() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeFd(m_listener);
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    bool ok() const { return m_listener >= 0; }
    int port() const { return m_port; }

private:
    using Clock = std::chrono::steady_clock;

    // Bytes on their way one way, each piece with the moment it may go on.
    struct Direction {
        int from = -1;
        int to = -1;
        std::deque<std::pair<Clock::time_point, std::string>> queue;
        bool fromClosed = false;
        bool passedClose = false;
    };

    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        return addr;
    }
    static void closeFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void run() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(m_targetPort);
            if (server < 0 ||
                ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                closeFd(server);
                closeFd(client);
                continue;
            }
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            relay(client, server);
            closeFd(server);
            closeFd(client);
        }
    }

    // Moves bytes both ways until both sides have closed (or the relay stops).
    void relay(int client, int server) {
        Direction ways[2];
        ways[0].from = client;
        ways[0].to = server;
        ways[1].from = server;
        ways[1].to = client;
        while (!m_stop && !(ways[0].passedClose && ways[1].passedClose)) {
            pollfd p[2] = {{client, 0, 0}, {server, 0, 0}};
            for (int i = 0; i < 2; ++i)
                if (!ways[i].fromClosed)
                    p[i].events = POLLIN;
            // Wake for what may go on next, and at least every 50 ms to see a stop.
            auto wait = std::chrono::milliseconds(50);
            const auto now = Clock::now();
            for (const Direction& w : ways)
                if (!w.queue.empty())
                    wait =
                        std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(std::max(
                                           w.queue.front().first - now, Clock::duration::zero())));
            ::poll(p, 2, static_cast<int>(wait.count()));
            for (int i = 0; i < 2; ++i) {
                Direction& w = ways[i];
                if (!w.fromClosed && (p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    char buf[4096];
                    const ssize_t n = ::recv(w.from, buf, sizeof buf, 0);
                    if (n > 0)
                        w.queue.emplace_back(Clock::now() + m_delay,
                                             std::string(buf, static_cast<std::size_t>(n)));
                    else
                        w.fromClosed = true;
                }
                while (!w.queue.empty() && w.queue.front().first <= Clock::now()) {
                    const std::string& bytes = w.queue.front().second;
                    std::size_t done = 0;
                    while (done < bytes.size()) {
                        const ssize_t n =
                            ::send(w.to, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        done += static_cast<std::size_t>(n);
                    }
                    w.queue.pop_front();
                }
                if (w.fromClosed && w.queue.empty() && !w.passedClose) {
                    ::shutdown(w.to, SHUT_WR);
                    w.passedClose = true;
                }
            }
        }
    }

    int m_targetPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
