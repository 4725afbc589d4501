#pragma once

// Inside link/ only: it brings in Asio.
#include "NetworkAddress.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <string>

// Connects `socket` to `address` (the name looked up, then each of its addresses tried in
// turn), running `io` on the calling thread until `deadline` at the latest. Returns nothing on
// success; otherwise why not, in the user's words: "connection refused", "host not found",
// "no answer within 10 s" (the time given by `limit`), or the system's message. The socket is
// left closed on failure.
std::string connectSocket(asio::io_context& io, asio::ip::tcp::socket& socket,
                          const NetworkAddress& address, std::chrono::milliseconds limit);

// "no answer within 10 s" for a limit of 10 s; a limit under a second in milliseconds.
std::string noAnswerText(std::chrono::milliseconds limit);
