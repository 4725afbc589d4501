#pragma once

#include "port/SerialLink.h"

#include <array>
#include <filesystem>
#include <string>

// Finding the ports that open, choosing one, remembering it in config.ini and opening it.
// Thread: the link thread, which owns `com1`. Nothing here shows anything; the caller shows
// "No Com Port found - please check" when SetComPort says so.

struct PortState {
    int ComPort = 0;                   // the chosen port, 1 to 10; 0 until a choice is made
    int PortCount = 0;                 // ports that opened during the last discovery
    std::array<bool, 11> PortFound{};  // index 1 to 10; index 0 is never set
    // Why each port did not open during the last discovery (None where it opened).
    std::array<PortOpenFailure, 11> refusals{};
};

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kPortKey = "Port";

// Tries every port 1 to 10 in turn. Leaves the port open on 10 when 10 opened, closed otherwise.
void FindComPorts(SerialLink& com1, PortState& state);

// Closes the port and opens it again on state.ComPort at 9600,N,8,1, then empties the
// transmit buffer and the receive buffer. False, with `error` and `failure` filled, when the
// open failed.
bool OpenComPort(SerialLink& com1, const PortState& state, std::string* error = nullptr,
                 PortOpenFailure* failure = nullptr);

struct SetComPortResult {
    bool noPortFound = false;  // show "No Com Port found - please check"
    // With no port found: the lowest port whose device is there but may not be opened by this
    // user, so that the window can say why rather than only that none was found; else 0.
    int deniedPort = 0;
    bool opened = false;
    std::string openError;
    PortOpenFailure openFailure = PortOpenFailure::None;  // why the chosen port did not open
};

// The start-up choice: stored port, else the lowest that opened; written back when it changed.
SetComPortResult SetComPort(SerialLink& com1, PortState& state,
                            const std::filesystem::path& configPath);

// A choice from the "Com Port" menu, item `index` 0 to 9 (port index + 1).
bool choosePort(SerialLink& com1, PortState& state, int index,
                const std::filesystem::path& configPath, std::string* error = nullptr,
                PortOpenFailure* failure = nullptr);
