#pragma once

#include "sim/Command.h"
#include "sim/ControllerOptions.h"
#include "sim/ControllerState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sim {

class Reply;
class StateFolder;

// The controller's side of the serial line: bytes from the PC in, the bytes it
// answers out, every change kept in the state folder. Knows nothing of ports
// or timing, so it can be driven directly.
class Controller {
public:
    Controller(StateFolder& folder, ControllerState state, ControllerOptions options);

    std::string feed(std::string_view bytes);

    // True between a section write's command and its end frame.
    bool inSectionWrite() const { return m_mode != Mode::Command; }
    // Gives up a section write whose sender went quiet, so that later commands
    // are not taken for section content.
    void abandonSectionWrite();
    // Switched off and on at its panel: a section write in progress and a command half
    // received are forgotten; the memory, recipes and mix log stay.
    void powerCycle();

    // While busy, a command that ends is ignored, as a controller still busy with its last
    // answer ignores it; bytes of a section write are still taken.
    void setBusy(bool busy) { m_busy = busy; }

    const ControllerState& state() const { return m_state; }

    // The byte an endless answer repeats, while one is being sent (see ControllerOptions).
    std::optional<char> streamByte() const {
        return m_streaming ? m_options.endlessAnswer : std::nullopt;
    }

    static constexpr std::size_t kMaxCommandLength = 1024;

private:
    enum class Mode { Command, StartFrame, SectionBody };

    void takeByte(char c, std::string& out);
    void takeCommandByte(char c, std::string& out);
    void takeStartFrameByte(char c, std::string& out);
    void takeSectionByte(char c, std::string& out);
    void finishSectionWrite(std::string& out);

    void execute(const Command& command, std::string& out);
    void readSection(int n, std::string& out);
    void beginSectionWrite(int n, std::string& out);
    void readParameter(const ReadParameter& command, std::string& out);
    void writeParameter(const WriteParameter& command, std::string& out);
    void sendMixLog(std::string& out);
    void send(const Reply& reply, std::string& out);
    void sendStatus(std::string_view status, std::string& out);

    StateFolder& m_folder;
    ControllerState m_state;
    ControllerOptions m_options;

    Mode m_mode = Mode::Command;
    std::string m_line;
    bool m_lineTooLong = false;
    bool m_busy = false;
    std::size_t m_framePos = 0;
    int m_writeSection = 0;
    bool m_writeAlreadyRefused = false;
    std::string m_body;

    std::uint64_t m_parameterWrites = 0;
    std::uint64_t m_bytesSent = 0;
    bool m_streaming = false;
};

}  // namespace korvane::sim
