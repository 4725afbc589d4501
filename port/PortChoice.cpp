/*
 * Chooses and opens the numbered serial port. SetComPort reads the stored Port, probes all ten
 * devices through FindComPorts, falls back to the lowest port that opened and writes that back,
 * then reopens the choice through OpenComPort. choosePort does the same for a menu pick. PortState
 * carries the choice and the last probe's results between these calls.
 */
#include "port/PortChoice.h"

#include "pc/IniFile.h"
#include "pc/NumberText.h"
#include "port/Ports.h"

#include <string>
#include <vector>

void FindComPorts(SerialLink& com1, PortState& state) {
    state.PortCount = 0;
    const std::vector<std::string> devices = portDevices();
    for (std::size_t i = 1; i <= kPortCount; ++i) {
        if (com1.isOpen())
            com1.close();
        // A number with no device has empty text, which never opens, so it stays unfound. Each
        // probe closes the previous one first, so only port 10 can be left open.
        state.PortFound[i] = com1.open(devices.at(i - 1), nullptr, &state.refusals[i]);
        if (state.PortFound[i])
            ++state.PortCount;
    }
}

bool OpenComPort(SerialLink& com1, const PortState& state, std::string* error,
                 PortOpenFailure* failure) {
    if (com1.isOpen())
        com1.close();
    if (!com1.open(portDevice(state.ComPort), error, failure))
        return false;
    com1.clearTransmit();
    com1.ClearBuffers();
    return true;
}

SetComPortResult SetComPort(SerialLink& com1, PortState& state,
                            const std::filesystem::path& configPath) {
    SetComPortResult result;
    const std::string stored = ReadIniValue(kSettingsSection, kPortKey, configPath);
    if (stored.empty()) {
        state.ComPort = 1;
        WriteIniValue(kSettingsSection, kPortKey, "1", configPath);
    } else if (const auto n = readWholeNumber(stored); n && *n >= 1 && *n <= kPortCount) {
        state.ComPort = static_cast<int>(*n);
    }

    FindComPorts(com1, state);
    if (state.PortCount == 0) {
        result.noPortFound = true;
        for (int i = 1; i <= kPortCount && !result.deniedPort; ++i) {
            if (state.refusals[static_cast<std::size_t>(i)] == PortOpenFailure::PermissionDenied)
                result.deniedPort = i;
        }
        return result;
    }
    if (!state.PortFound[static_cast<std::size_t>(state.ComPort)]) {
        for (int i = 1; i <= kPortCount; ++i) {
            if (state.PortFound[static_cast<std::size_t>(i)]) {
                state.ComPort = i;
                WriteIniValue(kSettingsSection, kPortKey, std::to_string(i), configPath);
                break;
            }
        }
    }
    result.opened = OpenComPort(com1, state, &result.openError, &result.openFailure);
    return result;
}

bool choosePort(SerialLink& com1, PortState& state, int index,
                const std::filesystem::path& configPath, std::string* error,
                PortOpenFailure* failure) {
    // Menu item 2 becomes port 3. It is written to Port before the open, so the choice is
    // remembered even when the open fails.
    state.ComPort = index + 1;
    WriteIniValue(kSettingsSection, kPortKey, std::to_string(state.ComPort), configPath);
    return OpenComPort(com1, state, error, failure);
}
