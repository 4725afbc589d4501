#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The Telnet byte stream (RFC 854) as a serial device server speaks it: data bytes with IAC
// (255) doubled, option commands (IAC WILL/WONT/DO/DONT option) and subnegotiations
// (IAC SB option ... IAC SE) mixed in between. Pure bytes in, bytes out; no I/O.
namespace telnet {

inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kIac = 255;

inline constexpr unsigned char kBinary = 0;
inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
inline constexpr unsigned char kComPortOption = 44;

// Data for the stream: every IAC doubled, every other byte as it is.
std::string escape(std::string_view data);
// IAC verb option.
std::string command(unsigned char verb, unsigned char option);
// IAC SB option payload IAC SE, with IAC in the payload doubled.
std::string subnegotiation(unsigned char option, std::string_view payload);

// One option command or one subnegotiation taken out of the stream.
struct Event {
    unsigned char verb = 0;  // kWill, kWont, kDo, kDont, or kSb for a subnegotiation
    unsigned char option = 0;
    std::string payload;  // a subnegotiation's bytes after the option, IAC undoubled

    bool operator==(const Event&) const = default;
};

// Splits a received stream into data and events. Bytes may come in pieces of any size: a
// command or an IAC pair cut by the end of one piece is finished by the next. A lone IAC
// before any other byte (NOP, GA, a break, ...) is a two-byte command with no meaning here
// and is dropped. A subnegotiation is kept to its first kPayloadLimit bytes; the rest of it is
// dropped, so a server that never ends one cannot make it grow without bound.
class Decoder {
public:
    static constexpr std::size_t kPayloadLimit = 256;

    // Appends the data bytes of `in` to `data` and the commands to `events`, in order.
    void feed(std::string_view in, std::string& data, std::vector<Event>& events);
    // Commands (option commands, subnegotiations, the two-byte ones) since the last data
    // byte: a server that sends nothing else for long is flooding.
    std::size_t commandsSinceData() const { return m_commandsSinceData; }

private:
    // The byte after an IAC.
    void afterIac(char c, std::string& data);

    enum class State { Data, Iac, Option, Sub, SubIac };
    State m_state = State::Data;
    unsigned char m_verb = 0;
    Event m_sub;
    bool m_subHasOption = false;
    std::size_t m_commandsSinceData = 0;
};

}  // namespace telnet
