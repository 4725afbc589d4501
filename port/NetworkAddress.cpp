#include "port/NetworkAddress.h"

#include <algorithm>

namespace {

constexpr std::string_view kRawScheme = "tcp://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";
// The longest host name DNS allows.
constexpr std::size_t kHostLength = 253;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A host name or an IPv4 address: dot-separated labels of letters, digits and '-', none of
// them empty and none starting or ending with '-'.
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > kHostLength)
        return false;
    std::size_t start = 0;
    for (;;) {
        // A missing dot becomes host.size(), which marks the last label and ends the loop.
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return isLetter(c) || isDigit(c) || c == '-'; }))
            return false;
        if (dot == host.size())
            return true;
        start = dot + 1;
    }
}

// What may stand between the brackets: hex digits, colons (at least two) and the dots of an
// embedded IPv4 address. The resolver has the last word on whether it is an address.
bool isIpv6Text(std::string_view host) {
    // Accepts from "::" (two characters) up to 45 characters; a zone suffix such as "%eth0" fails
    // the character check.
    if (host.size() < 2 || host.size() > 45)
        return false;
    if (std::count(host.begin(), host.end(), ':') < 2)
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

std::optional<std::uint16_t> portNumber(std::string_view digits) {
    // No leading zero is allowed, so "0" and "080" are rejected. At most five digits keeps the sum
    // below 100000, and the range check then rejects 65536 to 99999.
    if (digits.empty() || digits.size() > 5 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool startsWith(std::string_view text, std::string_view start) {
    // substr clamps, so a text shorter than `start` compares unequal instead of throwing.
    return text.substr(0, start.size()) == start;
}

}  // namespace

std::string NetworkAddress::hostPort() const {
    // Only an IPv6 host can hold a colon, since host names allow just letters, digits, '-' and
    // '.'. Host "::1" with port 4000 gives "[::1]:4000".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetworkAddress::text() const {
    return std::string(kind == Kind::Raw ? kRawScheme : kRfc2217Scheme) + hostPort();
}

bool isNetworkDevice(std::string_view device) {
    return startsWith(device, kRawScheme) || startsWith(device, kRfc2217Scheme);
}

std::optional<NetworkAddress> parseNetworkAddress(std::string_view text, std::string* error) {
    // Writes the reason only when the caller passed somewhere to put it.
    auto fail = [&](const std::string& why) -> std::optional<NetworkAddress> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    NetworkAddress address;
    if (startsWith(text, kRawScheme)) {
        address.kind = NetworkAddress::Kind::Raw;
        text.remove_prefix(kRawScheme.size());
    } else if (startsWith(text, kRfc2217Scheme)) {
        address.kind = NetworkAddress::Kind::Rfc2217;
        text.remove_prefix(kRfc2217Scheme.size());
    } else {
        return fail("a network port starts with tcp:// or rfc2217://");
    }

    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return fail("an IPv6 address needs its closing ]");
        // Everything up to the first ']' is the host; "[]" then fails as too short for IPv6 text.
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!isIpv6Text(host))
            return fail("not an IPv6 address: [" + std::string(host) + "]");
    } else {
        // Without brackets the host ends at the first colon, and `rest` keeps that colon. "a:1:2"
        // leaves ":1:2", whose digits "1:2" then fail in portNumber.
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        if (host.empty())
            return fail("no host before the port");
        if (!isHostName(host))
            return fail("not a host name or address: " + std::string(host) +
                        " (an IPv6 address goes in brackets)");
    }
    // Catches a missing port ("host", "[::1]") and anything between ']' and the colon
    // ("[::1]4000").
    if (rest.empty() || rest.front() != ':')
        return fail("the address needs a port: HOST:PORT");
    const auto port = portNumber(rest.substr(1));
    if (!port)
        return fail("not a port from 1 to 65535: " + std::string(rest.substr(1)));
    address.host = std::string(host);
    address.port = *port;
    return address;
}
