#pragma once

#include "port/TelnetCodec.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The client's side of Telnet with COM port control (RFC 2217) on one connection to a serial
// device server, as pure bytes: what to send, what the server's bytes mean. No I/O; the link
// sends and receives.
//
// Negotiation: start() offers BINARY both ways (so every byte value passes), SUPPRESS-GO-AHEAD
// both ways (taken if the server agrees, not needed otherwise) and WILL COM-PORT-OPTION. Once
// the server has said DO COM-PORT-OPTION, the far port is set to 9600 baud, 8 data bits, no
// parity, 1 stop bit, no flow control, and each of the server's answers is checked. The session
// is ready when BINARY holds both ways and all five answers carry those values. A server that
// refuses COM port control or binary data, or answers another value, fails it with a reason.
//
// Afterwards the session keeps answering the server's option requests, removes option
// commands and subnegotiations from the data wherever they stand, and fails if the server
// withdraws binary data or COM port control.
//
// Bounds: an option it does not use is refused once each way; the server asking for it
// again gets no answer, so a server that repeats a request cannot make the answers owed to
// it grow. A server that sends kCommandFlood commands in a row with no data byte between
// them is flooding the connection, and fails the session.
class ComPortSession {
public:
    enum class Stage { Negotiating, Ready, Failed };
    // Which of the server's buffers to empty.
    enum class Purge : unsigned char { Receive = 1, Transmit = 2, Both = 3 };

    // Far above the few dozen commands of a negotiation and the state notices of a line.
    static constexpr std::size_t kCommandFlood = 4096;

    // The bytes that open the negotiation.
    std::string start();
    // Takes bytes received from the server: data bytes are appended to `data`, the answers the
    // server is owed (option replies, the port settings once it agrees) to `reply`.
    void receive(std::string_view in, std::string& data, std::string& reply);

    Stage stage() const { return m_stage; }
    // Why the session failed, in words for the user ("the server refused ...").
    const std::string& failure() const { return m_failure; }

    // Data for the server: IAC doubled.
    static std::string encode(std::string_view data) { return telnet::escape(data); }
    // PURGE-DATA for the server's buffers.
    static std::string purge(Purge what);

private:
    struct Option {
        bool wantLocal = false;   // we offer it (WILL)
        bool wantRemote = false;  // we ask the server for it (DO)
        bool local = false;
        bool remote = false;
        bool askedLocal = false;  // a WILL of ours waits for its answer
        bool askedRemote = false;
        bool refusedLocal = false;   // a request for it (DO) has had our WONT
        bool refusedRemote = false;  // an offer of it (WILL) has had our DONT
    };

    void onEvent(const telnet::Event& event, std::string& reply);
    void onVerb(unsigned char verb, unsigned char option, std::string& reply);
    void onComPortAnswer(const std::string& payload);
    void fail(const std::string& why);
    void checkReady();

    telnet::Decoder m_decoder;
    std::array<Option, 256> m_options{};
    Stage m_stage = Stage::Negotiating;
    std::string m_failure;
    bool m_settingsSent = false;
    unsigned m_answered = 0;  // bit n set: the answer to setting n has come and is right
};
