/*
 * Runs the client side of Telnet negotiation and COM port setup as a state machine on bytes.
 * start() emits the opening WILL and DO requests. receive() passes server bytes through the
 * decoder, which splits data from events. Each event goes to onVerb for option replies or to
 * onComPortAnswer for checking the settings. The five settings are appended to a reply once, when
 * the server grants COM port control. checkReady moves Negotiating to Ready, and fail moves any
 * stage to Failed, keeping the first reason.
 */
#include "port/ComPortSession.h"

#include <vector>

namespace {

using namespace telnet;

// COM-PORT-OPTION commands from client to server; the server answers each with its number
// plus 100.
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kPurgeData = 12;
constexpr unsigned char kServerOffset = 100;

constexpr unsigned kBaudRate = 9600;
constexpr unsigned char kDataBits = 8;
constexpr unsigned char kParityNone = 1;
constexpr unsigned char kOneStopBit = 1;
constexpr unsigned char kNoFlowControl = 1;

// Bits 1 to 5, one per setting, so 0x3E; m_answered must equal it before the session can be ready.
constexpr unsigned kAllAnswers = (1u << kSetBaudRate) | (1u << kSetDataSize) | (1u << kSetParity) |
                                 (1u << kSetStopSize) | (1u << kSetControl);

char byte(unsigned value) {
    return static_cast<char>(value & 0xFF);
}

std::string setting(unsigned char command, const std::string& value) {
    std::string payload{byte(command)};
    payload += value;
    return subnegotiation(kComPortOption, payload);
}

// Builds the five settings as one string. The baud rate goes as four bytes, most significant
// first, so 9600 is 00 00 25 80.
std::string settings() {
    return setting(kSetBaudRate, std::string{byte(kBaudRate >> 24), byte(kBaudRate >> 16),
                                             byte(kBaudRate >> 8), byte(kBaudRate)}) +
           setting(kSetDataSize, std::string{byte(kDataBits)}) +
           setting(kSetParity, std::string{byte(kParityNone)}) +
           setting(kSetStopSize, std::string{byte(kOneStopBit)}) +
           setting(kSetControl, std::string{byte(kNoFlowControl)});
}

// Reads the bytes most significant first, the inverse of the baud encoding: 00 00 25 80 gives
// 9600.
unsigned valueOf(std::string_view bytes) {
    unsigned value = 0;
    for (char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

}  // namespace

std::string ComPortSession::start() {
    // BINARY and SUPPRESS-GO-AHEAD are wanted both ways, but COM port control only from our side;
    // onVerb uses these flags to accept or refuse what the server sends.
    m_options[kBinary].wantLocal = m_options[kBinary].wantRemote = true;
    m_options[kSuppressGoAhead].wantLocal = m_options[kSuppressGoAhead].wantRemote = true;
    m_options[kComPortOption].wantLocal = true;
    std::string out;
    // Marking each WILL and DO as asked lets the server's agreement count as the answer, so it
    // draws no second request.
    for (unsigned char option : {kBinary, kSuppressGoAhead, kComPortOption}) {
        m_options[option].askedLocal = true;
        out += command(kWill, option);
    }
    for (unsigned char option : {kBinary, kSuppressGoAhead}) {
        m_options[option].askedRemote = true;
        out += command(kDo, option);
    }
    return out;
}

void ComPortSession::receive(std::string_view in, std::string& data, std::string& reply) {
    std::vector<Event> events;
    // The decoder appends data bytes to `data` and collects option commands and subnegotiations as
    // events, which are then handled in order.
    m_decoder.feed(in, data, events);
    for (const Event& event : events)
        onEvent(event, reply);
    // Checked after the events, so a flood fails the session even when the same bytes completed
    // the negotiation.
    if (m_decoder.commandsSinceData() >= kCommandFlood)
        fail("the server sent " + std::to_string(kCommandFlood) +
             " Telnet commands in a row and no data");
}

// Static and stateless: the Purge value is the one byte of PURGE-DATA, so Both sends 3.
std::string ComPortSession::purge(Purge what) {
    return setting(kPurgeData, std::string{byte(static_cast<unsigned char>(what))});
}

void ComPortSession::onEvent(const Event& event, std::string& reply) {
    // Subnegotiations for any option other than COM-PORT-OPTION are dropped.
    if (event.verb == kSb) {
        if (event.option == kComPortOption)
            onComPortAnswer(event.payload);
        return;
    }
    onVerb(event.verb, event.option, reply);
    // The server's agreement to COM port control is the moment to set the far port.
    if (m_options[kComPortOption].local && !m_settingsSent) {
        m_settingsSent = true;
        reply += settings();
    }
    // Called after every verb because BINARY may just have come on both ways; it does nothing once
    // the stage has left Negotiating.
    checkReady();
}

// Option negotiation without loops: a request that changes nothing, or that answers one of our
// own requests, gets no reply; one that asks for what we do not use is refused, once for
// each option and way, however often the server asks.
void ComPortSession::onVerb(unsigned char verb, unsigned char option, std::string& reply) {
    Option& o = m_options[option];
    switch (verb) {
        case kDo:
            if (o.wantLocal) {
                // For example, start() sent WILL BINARY, so the server's DO BINARY is its answer:
                // no reply goes out, BINARY comes on locally and the asked flag is cleared. A
                // later DO changes nothing and also gets no reply.
                if (!o.local && !o.askedLocal)
                    reply += command(kWill, option);
                o.local = true;
            } else if (!o.refusedLocal) {
                reply += command(kWont, option);
                o.refusedLocal = true;
            }
            o.askedLocal = false;
            break;
        case kDont:
            // A WONT is owed only when the option was on and the DONT is not the answer to our own
            // WILL.
            if (o.local && !o.askedLocal)
                reply += command(kWont, option);
            o.local = false;
            o.askedLocal = false;
            // Withdrawing or refusing COM port control or BINARY fails the session in any stage.
            if (option == kComPortOption)
                fail("the server does not offer COM port control (RFC 2217)");
            else if (option == kBinary)
                fail("the server refused binary data");
            break;
        case kWill:
            if (o.wantRemote) {
                if (!o.remote && !o.askedRemote)
                    reply += command(kDo, option);
                o.remote = true;
            } else if (!o.refusedRemote) {
                reply += command(kDont, option);
                o.refusedRemote = true;
            }
            o.askedRemote = false;
            break;
        case kWont:
            // This mirrors DONT for the server's side: a DONT is owed only when the option was on
            // and we had not asked, and losing BINARY fails the session.
            if (o.remote && !o.askedRemote)
                reply += command(kDont, option);
            o.remote = false;
            o.askedRemote = false;
            if (option == kBinary)
                fail("the server refused binary data");
            break;
        default:
            break;
    }
}

void ComPortSession::onComPortAnswer(const std::string& payload) {
    // Only server answers count, numbered above 100; the first byte minus 100 is the setting
    // answered, so 101 is the baud rate.
    if (payload.empty() || static_cast<unsigned char>(payload[0]) <= kServerOffset)
        return;
    const unsigned char setting = static_cast<unsigned char>(payload[0]) - kServerOffset;
    const std::string_view value = std::string_view(payload).substr(1);
    // Checks one answer's length and value. A right answer sets that setting's bit, and a repeated
    // right answer sets the same bit again. A wrong answer fails the session, stating both values.
    auto expect = [&](std::size_t size, unsigned wanted, const std::string& what,
                      const std::string& wantedText) {
        if (value.size() != size) {
            fail("the server answered the " + what + " setting with " +
                 std::to_string(value.size()) + " bytes");
            return;
        }
        const unsigned got = valueOf(value);
        if (got != wanted) {
            fail("the server set the far port's " + what + " to " + std::to_string(got) + ", not " +
                 wantedText);
            return;
        }
        m_answered |= 1u << setting;
    };
    switch (setting) {
        case kSetBaudRate:
            expect(4, kBaudRate, "baud rate", "9600");
            break;
        case kSetDataSize:
            expect(1, kDataBits, "data size", "8");
            break;
        case kSetParity:
            expect(1, kParityNone, "parity", "1 (none)");
            break;
        case kSetStopSize:
            expect(1, kOneStopBit, "stop size", "1 (one stop bit)");
            break;
        case kSetControl:
            expect(1, kNoFlowControl, "flow control", "1 (none)");
            break;
        default:
            // Line and modem state notices, the answer to a purge: nothing to check.
            break;
    }
    // The fifth right answer makes the session Ready here if BINARY already holds both ways.
    checkReady();
}

void ComPortSession::fail(const std::string& why) {
    // Keeps the first reason; any later failure is ignored.
    if (m_stage == Stage::Failed)
        return;
    m_stage = Stage::Failed;
    m_failure = why;
}

void ComPortSession::checkReady() {
    if (m_stage != Stage::Negotiating)
        return;
    // Ready needs BINARY in both directions and m_answered equal to 0x3E; SUPPRESS-GO-AHEAD is not
    // required.
    if (m_options[kBinary].local && m_options[kBinary].remote && m_answered == kAllAnswers)
        m_stage = Stage::Ready;
}
