#pragma once

#include <optional>
#include <string>

namespace korvane::sim {

// A pseudo-terminal whose slave looks like a 9600 8N1 serial port. Our own
// slave descriptor stays open for the whole run: without it the master would
// see a hangup (and reads failing with EIO) each time the utility closes the
// port, and the line would look dead until it opened the port again.
class PseudoTerminal {
public:
    static std::optional<PseudoTerminal> open(std::string* error);

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Non-blocking.
    int masterFd() const { return m_master; }
    // Closes both ends, as a cable pulled out: the program on the slave sees its port fail.
    // The bytes it has not read yet go with them, so this waits (up to `linger` ms) for it
    // to take them first.
    void hangUp(int linger = 0);
    const std::string& slavePath() const { return m_slavePath; }

private:
    PseudoTerminal(int master, int slave, std::string slavePath);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

}  // namespace korvane::sim
