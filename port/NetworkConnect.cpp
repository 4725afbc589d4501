/*
 * Resolves a host and connects a TCP socket on the caller's io_context, with both steps bounded by
 * one deadline, and turns common errors into short reasons. connectSocket runs the io_context
 * itself, one handler at a time. It returns an empty string on success, writing the connect time
 * if asked, and a reason otherwise. networkShare turns a measured connect time into a bounded
 * allowance, and noAnswerText puts a limit into words.
 */
#include "port/NetworkConnect.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

std::string reasonOf(const asio::error_code& ec) {
    if (ec == asio::error::connection_refused)
        return "connection refused";
    if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again ||
        ec == asio::error::no_data)
        return "host not found";
    if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable)
        return "no route to the host";
    return ec.message();
}

}  // namespace

std::string noAnswerText(std::chrono::milliseconds limit) {
    // 3000 ms reads "3 s", while 1500 ms reads "1500 ms".
    if (limit.count() % 1000 == 0)
        return "no answer within " + std::to_string(limit.count() / 1000) + " s";
    return "no answer within " + std::to_string(limit.count()) + " ms";
}

std::chrono::milliseconds networkShare(std::chrono::microseconds connectTime) {
    using namespace std::chrono_literals;
    constexpr auto kFloor = 1000ms;
    constexpr auto kMost = 5000ms;
    // One second plus twice the connect time rounded up to whole milliseconds, at most 5 s. A 40.2
    // ms connect gives 1000 + 2 × 41 = 1082 ms, and 3 s gives 7000, capped at 5000.
    const auto share = kFloor + 2 * std::chrono::ceil<std::chrono::milliseconds>(connectTime);
    return std::min<std::chrono::milliseconds>(share, kMost);
}

std::string connectSocket(asio::io_context& io, asio::ip::tcp::socket& socket,
                          const NetworkAddress& address, std::chrono::milliseconds limit,
                          std::chrono::microseconds* connectTime) {
    using asio::ip::tcp;
    const auto deadline = Clock::now() + limit;
    // Both steps run on the io_context with one deadline, so a name server that does not
    // answer counts against the same limit as a host that does not.
    tcp::resolver resolver(io);
    // The look-up's answer lives as long as its handler: one that comes after the deadline
    // finds it still there.
    struct Found {
        std::optional<asio::error_code> result;
        tcp::resolver::results_type endpoints;
    };
    auto found = std::make_shared<Found>();
    // restart() comes before each run loop because an io_context that ran out of work stays
    // stopped and would return at once.
    io.restart();
    resolver.async_resolve(address.host, std::to_string(address.port),
                           tcp::resolver::numeric_service,
                           [found](const asio::error_code& ec, tcp::resolver::results_type r) {
                               found->result = ec;
                               found->endpoints = std::move(r);
                           });
    // run_one_until can return at the deadline with no handler run, so the loop tests both the
    // answer and the time.
    while (!found->result && Clock::now() < deadline)
        io.run_one_until(deadline);
    if (!found->result) {
        resolver.cancel();
        return noAnswerText(limit);
    }
    if (*found->result)
        return reasonOf(*found->result);
    const auto endpoints = found->endpoints;

    std::optional<asio::error_code> result;
    // connectTime measures only the connection, not the look-up.
    const auto connectStart = Clock::now();
    io.restart();
    asio::async_connect(socket, endpoints,
                        [&](const asio::error_code& ec, const tcp::endpoint&) { result = ec; });
    while (!result && Clock::now() < deadline)
        io.run_one_until(deadline);
    if (!result) {
        // Closing aborts the connect. Running handlers for up to 500 ms each lets the aborted one
        // write `result` while it still exists.
        asio::error_code ignored;
        socket.close(ignored);
        io.restart();
        while (!result && io.run_one_for(std::chrono::milliseconds(500)) > 0) {
        }
        return noAnswerText(limit);
    }
    if (*result) {
        asio::error_code ignored;
        // A failed connect leaves the socket closed for the caller.
        socket.close(ignored);
        return reasonOf(*result);
    }
    if (connectTime)
        *connectTime =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - connectStart);
    asio::error_code ignored;
    // Turns off Nagle's algorithm so short writes go out at once; a failure here is ignored and
    // the connection still counts.
    socket.set_option(tcp::no_delay(true), ignored);
    return {};
}
