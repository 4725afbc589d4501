#pragma once

// Inside port/ only: it brings in Asio.
#include "port/NetworkAddress.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <string>

// Connects `socket` to `address` (the name looked up, then each of its addresses tried in
// turn), running `io` on the calling thread until `deadline` at the latest. Returns nothing on
// success; otherwise why not, in the user's words: "connection refused", "host not found",
// "no answer within 10 s" (the time given by `limit`), or the system's message. The socket is
// left closed on failure. `connectTime`, when given, receives how long the connection took
// once the name was found: one round trip to the server, as the network stands.
std::string connectSocket(asio::io_context& io, asio::ip::tcp::socket& socket,
                          const NetworkAddress& address, std::chrono::milliseconds limit,
                          std::chrono::microseconds* connectTime = nullptr);

// How much later than on a cable an answer's first byte may come through a network port:
// the command's trip to the server and the answer's trip back, the server's own buffering and
// the jitter of a busy network. A connection that took `connectTime` gives twice that (a round
// trip measured once, on a quiet moment, may double under load) on top of a floor of 1 s,
// which covers a busy server on a local network, a VPN and a cellular router (their round
// trips of a few hundred milliseconds included); at most 5 s, so a silent controller still
// ends a run in bounded time.
std::chrono::milliseconds networkShare(std::chrono::microseconds connectTime);

// "no answer within 10 s" for a limit of 10 s; a limit under a second in milliseconds.
std::string noAnswerText(std::chrono::milliseconds limit);
