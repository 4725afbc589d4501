#pragma once

// Inside port/ only: a network port ("tcp://HOST:PORT" raw, "rfc2217://HOST:PORT" Telnet with
// COM port control, see NetworkAddress.h) behind SerialLink.

#include "port/LinePort.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// Connects to `device` within `connectLimit`; with rfc2217:// the far port is set to
// 9600,N,8,1 and checked within the same limit. Data that comes meanwhile goes to the sink.
// Nothing on failure, with `error` holding the whole message ("cannot connect to HOST:PORT -
// connection refused", "... - stopped" after `cancel`). `share` receives how much later an
// answer's first byte may come than on a cable (networkShare() of the connection's time).
std::unique_ptr<LinePort> openNetworkPort(const std::string& device, LinePort::Sink sink,
                                          std::chrono::milliseconds connectLimit,
                                          const std::atomic<bool>& cancel, std::string& error,
                                          std::chrono::milliseconds& share);
