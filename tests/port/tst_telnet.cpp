// The Telnet stream of a serial device server and the COM port control on top of it: data
// bytes of every value pass both ways unchanged however the stream is cut, commands are
// taken out wherever they stand, and the negotiation accepts only a far port at 9600,N,8,1.
#include "port/ComPortSession.h"
#include "port/NetworkAddress.h"
#include "port/TelnetCodec.h"
#include "tests/port/ServerBytes.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

using namespace telnet;
using namespace serverbytes;

std::string everyByteValue() {
    std::string out;
    for (int i = 0; i < 256; ++i)
        out += static_cast<char>(i);
    return out;
}

struct Decoded {
    std::string data;
    std::vector<Event> events;
};

// Feeds `stream` in pieces of `piece` bytes (0: whole).
Decoded decodeInPieces(const std::string& stream, std::size_t piece) {
    Decoder decoder;
    Decoded out;
    if (piece == 0)
        piece = stream.size() + 1;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        decoder.feed(std::string_view(stream).substr(at, piece), out.data, out.events);
    return out;
}

}  // namespace

TEST_CASE("Every byte value goes through the stream and comes back the same") {
    const std::string data = everyByteValue() + bytes({255, 255, 255}) + everyByteValue();
    const std::string stream = escape(data);
    CHECK(stream.size() == data.size() + 2 + 3);
    // Cut after every possible byte count, so an IAC pair and a command fall across pieces.
    for (std::size_t piece : {0, 1, 2, 3, 7, 255, 256}) {
        CAPTURE(piece);
        const Decoded d = decodeInPieces(stream, piece);
        CHECK(d.data == data);
        CHECK(d.events.empty());
    }
}

TEST_CASE("Commands amid the data are taken out without losing a data byte") {
    struct Case {
        const char* name;
        std::string stream;
        std::string data;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"an option request between two lines",
         "A\r" + command(kDo, kEcho) + "B\r",
         "A\rB\r",
         {{kDo, kEcho, {}}}},
        {"a modem state notice inside a line",
         "AB" + subnegotiation(kComPortOption, bytes({107, 0x30})) + "C\r",
         "ABC\r",
         {{kSb, kComPortOption, bytes({107, 0x30})}}},
        {"a notice whose value is IAC, doubled in it",
         subnegotiation(kComPortOption, bytes({106, 255})) + bytes({255, 255}),
         bytes({255}),
         {{kSb, kComPortOption, bytes({106, 255})}}},
        {"NOP and GA, which mean nothing on a data line",
         bytes({'x', 255, 241, 'y', 255, 249, 'z'}),
         "xyz",
         {}},
        {"two commands back to back, then data",
         command(kWill, kBinary) + command(kDont, kEcho) + bytes({0, 13, 10}),
         bytes({0, 13, 10}),
         {{kWill, kBinary, {}}, {kDont, kEcho, {}}}},
        {"a subnegotiation broken off by another command keeps both and what follows",
         bytes({255, 250, 44, 106, 1, 255, 251, 1}) + "data",
         "data",
         {{kSb, kComPortOption, bytes({106, 1})}, {kWill, kEcho, {}}}},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {0, 1, 2, 3}) {
            const std::string name = c.name;
            CAPTURE(name);
            CAPTURE(piece);
            const Decoded d = decodeInPieces(c.stream, piece);
            CHECK(d.data == c.data);
            CHECK(d.events == c.events);
        }
    }
}

TEST_CASE("A subnegotiation that never ends grows no further than its limit") {
    Decoder decoder;
    std::string data;
    std::vector<Event> events;
    decoder.feed(bytes({255, 250, 44}), data, events);
    const std::string flood(100000, 'x');
    decoder.feed(flood, data, events);
    decoder.feed(bytes({255, 240}) + "ok", data, events);
    REQUIRE(events.size() == 1);
    CHECK(events[0].payload.size() == Decoder::kPayloadLimit);
    CHECK(data == "ok");
}

TEST_CASE("The COM port control session sets 9600,N,8,1 and checks the answers") {
    ComPortSession session;
    const std::string offer = session.start();
    // What the client offers first: binary and SGA both ways, COM port control.
    CHECK(offer == command(kWill, kBinary) + command(kWill, kSuppressGoAhead) +
                       command(kWill, kComPortOption) + command(kDo, kBinary) +
                       command(kDo, kSuppressGoAhead));

    std::string data, reply;
    session.receive(agreeingServer(), data, reply);
    // The settings, once the server has agreed to COM port control; nothing else: every
    // answer answered one of our own offers.
    CHECK(reply == subnegotiation(kComPortOption, bytes({1, 0, 0, 0x25, 0x80})) +
                       subnegotiation(kComPortOption, bytes({2, 8})) +
                       subnegotiation(kComPortOption, bytes({3, 1})) +
                       subnegotiation(kComPortOption, bytes({4, 1})) +
                       subnegotiation(kComPortOption, bytes({5, 1})));
    CHECK(session.stage() == ComPortSession::Stage::Negotiating);

    reply.clear();
    const std::string answers = rightAnswers();
    // The answers cut in the middle: not ready until the last one is whole.
    session.receive(answers.substr(0, answers.size() - 1), data, reply);
    CHECK(session.stage() == ComPortSession::Stage::Negotiating);
    session.receive(answers.substr(answers.size() - 1), data, reply);
    CHECK(session.stage() == ComPortSession::Stage::Ready);
    CHECK(reply.empty());
    CHECK(data.empty());

    // Afterwards: requests for what it does not use are refused, requests for what it has
    // are not answered again (no loop), the purge asks for the right buffers.
    session.receive(command(kWill, kEcho) + command(kDo, kBinary) + "A" + command(kDo, kEcho), data,
                    reply);
    CHECK(reply == command(kDont, kEcho) + command(kWont, kEcho));
    CHECK(data == "A");
    CHECK(ComPortSession::purge(ComPortSession::Purge::Receive) ==
          subnegotiation(kComPortOption, bytes({12, 1})));
    CHECK(ComPortSession::purge(ComPortSession::Purge::Transmit) ==
          subnegotiation(kComPortOption, bytes({12, 2})));
    CHECK(ComPortSession::encode(bytes({1, 255, 2})) == bytes({1, 255, 255, 2}));
}

TEST_CASE("A server that refuses or sets other values fails the session with its reason") {
    struct Case {
        const char* name;
        std::string server;
        std::string reason;
    };
    const std::string agreed = agreeingServer();
    const Case cases[] = {
        {"no COM port control", command(kDont, kComPortOption),
         "the server does not offer COM port control (RFC 2217)"},
        {"no binary data from it", command(kWont, kBinary), "the server refused binary data"},
        {"no binary data from us", command(kDont, kBinary), "the server refused binary data"},
        {"4800 baud", agreed + answer(1, bytes({0, 0, 0x12, 0xC0})),
         "the server set the far port's baud rate to 4800, not 9600"},
        {"7 data bits", agreed + answer(2, bytes({7})),
         "the server set the far port's data size to 7, not 8"},
        {"even parity", agreed + answer(3, bytes({3})),
         "the server set the far port's parity to 3, not 1 (none)"},
        {"2 stop bits", agreed + answer(4, bytes({2})),
         "the server set the far port's stop size to 2, not 1 (one stop bit)"},
        {"hardware flow control", agreed + answer(5, bytes({3})),
         "the server set the far port's flow control to 3, not 1 (none)"},
        {"a baud rate in two bytes", agreed + answer(1, bytes({0x25, 0x80})),
         "the server answered the baud rate setting with 2 bytes"},
        {"binary withdrawn once ready", agreed + rightAnswers() + command(kWont, kBinary),
         "the server refused binary data"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        ComPortSession session;
        session.start();
        std::string data, reply;
        session.receive(c.server, data, reply);
        CHECK(session.stage() == ComPortSession::Stage::Failed);
        CHECK(session.failure() == c.reason);
    }
}

TEST_CASE("A server that repeats a request or floods with commands owes no growing answer") {
    ComPortSession session;
    session.start();
    std::string data, reply;
    session.receive(agreeingServer() + rightAnswers(), data, reply);
    REQUIRE(session.stage() == ComPortSession::Stage::Ready);

    // An option we do not use is refused once each way, however often it is asked for; the
    // answers owed stay a few bytes whatever comes.
    reply.clear();
    std::string repeated;
    for (int i = 0; i < 1000; ++i)
        repeated += command(kDo, 99) + command(kWill, 98) + command(kDo, kEcho);
    for (int round = 0; round < 3; ++round) {
        session.receive(repeated + "d", data, reply);
        CHECK(reply.size() <= 9);
    }
    CHECK(reply == command(kWont, 99) + command(kDont, 98) + command(kWont, kEcho));
    CHECK(data == "ddd");
    CHECK(session.stage() == ComPortSession::Stage::Ready);

    // Commands with data between them are a busy line, not a flood; kCommandFlood in a row
    // without one data byte are, wherever the pieces are cut.
    const std::size_t limit = ComPortSession::kCommandFlood;
    std::string almost;
    for (std::size_t i = 0; i + 1 < limit; ++i)
        almost += command(kDo, 99);
    session.receive(almost + "x" + almost, data, reply);
    CHECK(session.stage() == ComPortSession::Stage::Ready);
    session.receive(std::string{static_cast<char>(kIac)}, data, reply);
    CHECK(session.stage() == ComPortSession::Stage::Ready);
    session.receive(bytes({241}), data, reply);  // IAC NOP, the last one
    CHECK(session.stage() == ComPortSession::Stage::Failed);
    CHECK(session.failure() == "the server sent 4096 Telnet commands in a row and no data");
    CHECK(reply.size() <= 9);
}

TEST_CASE("A network address names a host and a port and nothing else") {
    struct Good {
        const char* text;
        NetworkAddress::Kind kind;
        const char* host;
        int port;
        const char* hostPort;
    };
    const Good good[] = {
        {"tcp://127.0.0.1:4001", NetworkAddress::Kind::Raw, "127.0.0.1", 4001, "127.0.0.1:4001"},
        {"rfc2217://ser2net-hall-3.plant.example:1", NetworkAddress::Kind::Rfc2217,
         "ser2net-hall-3.plant.example", 1, "ser2net-hall-3.plant.example:1"},
        {"tcp://[::1]:65535", NetworkAddress::Kind::Raw, "::1", 65535, "[::1]:65535"},
        {"rfc2217://[fd00::a:5]:4001", NetworkAddress::Kind::Rfc2217, "fd00::a:5", 4001,
         "[fd00::a:5]:4001"},
    };
    for (const Good& g : good) {
        const std::string text = g.text;
        CAPTURE(text);
        std::string error;
        const auto a = parseNetworkAddress(g.text, &error);
        REQUIRE(a);
        CHECK(a->kind == g.kind);
        CHECK(a->host == g.host);
        CHECK(a->port == g.port);
        CHECK(a->hostPort() == g.hostPort);
        CHECK(a->text() == g.text);
        CHECK(isNetworkDevice(g.text));
    }

    const char* bad[] = {
        "tcp://host",             // no port
        "tcp://host:",            // empty port
        "tcp://host:0",           // port 0
        "tcp://host:65536",       // past the last port
        "tcp://host:04001",       // leading zero
        "tcp://host:+4001",       // sign
        "tcp://host:4001 ",       // blank after
        "tcp://host:4001/x",      // a path
        "tcp://host:4001?a=b",    // a query
        "tcp://user@host:4001",   // a user
        "tcp://:4001",            // no host
        "tcp://::1:4001",         // IPv6 without brackets
        "tcp://[::1]4001",        // no colon after the bracket
        "tcp://[::1:4001",        // no closing bracket
        "tcp://[host]:4001",      // brackets around a name
        "tcp://-host:4001",       // a label starting with '-'
        "tcp://host..x:4001",     // an empty label
        "tcp://ho st:4001",       // a blank
        "tcp://host:4001,local",  // an option for the server
        "telnet://host:4001",     // another scheme
        "TCP://host:4001",        // the scheme in capitals
        "/dev/ttyS0",             // a serial device
    };
    for (const char* bad_text : bad) {
        const std::string text = bad_text;
        CAPTURE(text);
        std::string error;
        CHECK_FALSE(parseNetworkAddress(text, &error));
        CHECK_FALSE(error.empty());
    }
    CHECK_FALSE(isNetworkDevice("/dev/ttyUSB0"));
    CHECK_FALSE(isNetworkDevice("COM3"));
}
