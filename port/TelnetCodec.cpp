/*
 * Encodes outgoing Telnet bytes by doubling IAC and building command and subnegotiation frames,
 * and decodes an incoming stream with a five-state machine. feed steps through each byte according
 * to m_state. afterIac handles the byte after an IAC, both in plain data and when a subnegotiation
 * is cut short. The state, the pending verb and the partial subnegotiation persist between feed
 * calls, so a command split across pieces resumes where it stopped. m_commandsSinceData goes up
 * with each finished command and returns to zero on each data byte, a doubled IAC included.
 */
#include "port/TelnetCodec.h"

namespace telnet {

namespace {

// Passing values from 240 to 255 through this function lets the braced std::string lists take them
// without a narrowing error.
char byte(unsigned char b) {
    return static_cast<char>(b);
}

}  // namespace

std::string escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        // The comparison goes through unsigned char because a plain char may be signed, where 255
        // reads as -1; for example "a\xFF" becomes "a\xFF\xFF".
        if (static_cast<unsigned char>(c) == kIac)
            out += c;
    }
    return out;
}

std::string command(unsigned char verb, unsigned char option) {
    return {byte(kIac), byte(verb), byte(option)};
}

std::string subnegotiation(unsigned char option, std::string_view payload) {
    std::string out{byte(kIac), byte(kSb), byte(option)};
    out += escape(payload);
    out += byte(kIac);
    out += byte(kSe);
    return out;
}

void Decoder::afterIac(char c, std::string& data) {
    const auto b = static_cast<unsigned char>(c);
    // IAC IAC is one data byte of 255, so it counts as data and resets the command count.
    if (b == kIac) {
        data += c;
        m_commandsSinceData = 0;
        m_state = State::Data;
    } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
        m_verb = b;
        m_state = State::Option;
    } else if (b == kSb) {
        // A fresh event with no option yet; the byte after SB supplies the option.
        m_sub = Event{kSb, 0, {}};
        m_subHasOption = false;
        m_state = State::Sub;
    } else {
        // NOP, GA, DM, BRK and the like: nothing to do for a data line.
        ++m_commandsSinceData;
        m_state = State::Data;
    }
}

void Decoder::feed(std::string_view in, std::string& data, std::vector<Event>& events) {
    for (char c : in) {
        const auto b = static_cast<unsigned char>(c);
        switch (m_state) {
            case State::Data:
                if (b == kIac) {
                    m_state = State::Iac;
                } else {
                    data += c;
                    m_commandsSinceData = 0;
                }
                break;
            case State::Iac:
                afterIac(c, data);
                break;
            case State::Option:
                // The option byte completes the three-byte command, whose verb was kept in m_verb.
                events.push_back(Event{m_verb, b, {}});
                ++m_commandsSinceData;
                m_state = State::Data;
                break;
            case State::Sub:
                if (b == kIac) {
                    m_state = State::SubIac;
                } else if (!m_subHasOption) {
                    m_sub.option = b;
                    m_subHasOption = true;
                } else if (m_sub.payload.size() < kPayloadLimit) {
                    m_sub.payload += c;
                }
                break;
            case State::SubIac:
                if (b == kSe) {
                    events.push_back(std::move(m_sub));
                    ++m_commandsSinceData;
                    m_sub = Event{};
                    m_state = State::Data;
                } else if (b == kIac) {
                    // A doubled IAC inside the subnegotiation: one byte of it.
                    if (!m_subHasOption) {
                        // A doubled IAC straight after SB makes the option 255.
                        m_sub.option = b;
                        m_subHasOption = true;
                    } else if (m_sub.payload.size() < kPayloadLimit) {
                        m_sub.payload += c;
                    }
                    m_state = State::Sub;
                } else {
                    // Any other command inside a subnegotiation breaks the rules: take it as
                    // the end of the subnegotiation and as the command it is, so the data
                    // after it is not swallowed.
                    events.push_back(std::move(m_sub));
                    ++m_commandsSinceData;
                    m_sub = Event{};
                    // The byte is then handled as if it followed an IAC in data; for example, IAC
                    // WILL 1 inside a subnegotiation closes it and yields a WILL 1 event.
                    afterIac(c, data);
                }
                break;
        }
    }
}

}  // namespace telnet
