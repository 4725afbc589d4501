#pragma once

#include "port/TelnetCodec.h"

#include <initializer_list>
#include <string>

// What a serial device server with COM port control (ser2net) sends a client, as bytes.
namespace serverbytes {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// The answers a server owes the client's opening offers, as ser2net gives them.
inline std::string agreeingServer() {
    using namespace telnet;
    return command(kDo, kBinary) + command(kWill, kBinary) + command(kDo, kSuppressGoAhead) +
           command(kWill, kSuppressGoAhead) + command(kDo, kComPortOption);
}

// The server's answer to COM port setting `setting`.
inline std::string answer(int setting, const std::string& value) {
    return telnet::subnegotiation(telnet::kComPortOption, bytes({setting + 100}) + value);
}

// The answers to 9600 baud, 8 data bits, no parity, one stop bit, no flow control.
inline std::string rightAnswers() {
    return answer(1, bytes({0, 0, 0x25, 0x80})) + answer(2, bytes({8})) + answer(3, bytes({1})) +
           answer(4, bytes({1})) + answer(5, bytes({1}));
}

}  // namespace serverbytes
