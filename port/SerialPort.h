#pragma once

// Inside port/ only: the serial port of this system (PosixSerialPort.cpp or
// WindowsSerialPort.cpp, whichever the build compiles).

#include "port/LinePort.h"
#include "port/SerialLink.h"

#include <memory>
#include <string>

// Opens `device` at 9600 baud, no parity, 8 data bits, 1 stop bit, no handshaking, for this
// link alone. Nothing on failure, with `error` (the system's words) and `failure` (its kind)
// filled.
std::unique_ptr<LinePort> openSerialPort(const std::string& device, LinePort::Sink sink,
                                         std::string& error, PortOpenFailure& failure);
