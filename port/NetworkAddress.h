#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A port on a serial device server, reached over TCP: "tcp://HOST:PORT" (the bytes as they
// are) or "rfc2217://HOST:PORT" (Telnet with COM port control, which also sets the far port
// to 9600,N,8,1).
//
// The text names a host and a TCP port and nothing else: HOST is a name made of letters,
// digits, '-' and '.', an IPv4 address, or an IPv6 address in brackets ("[::1]"); PORT is
// 1 to 65535 in decimal without sign or leading zero. No user, path, query, blank or option
// is accepted, so an address read from config.ini or a command line can only ever say where
// to connect.
struct NetworkAddress {
    enum class Kind { Raw, Rfc2217 };

    Kind kind = Kind::Raw;
    std::string host;  // as written, without the brackets of an IPv6 address
    std::uint16_t port = 0;

    // "HOST:PORT" as the user wrote it ("[::1]:4000" keeps its brackets).
    std::string hostPort() const;
    // The whole address: "tcp://HOST:PORT" or "rfc2217://HOST:PORT".
    std::string text() const;
};

// True when `device` starts with "tcp://" or "rfc2217://", whether or not the rest is valid:
// such a text is never a path to a serial device.
bool isNetworkDevice(std::string_view device);

// Reads a whole address. Nothing, with `error` saying what is wrong, when it is not one.
std::optional<NetworkAddress> parseNetworkAddress(std::string_view text,
                                                  std::string* error = nullptr);
