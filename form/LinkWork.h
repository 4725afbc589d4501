#pragma once

#include "form/TransferJobs.h"
#include "port/PortChoice.h"
#include "port/Timing.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"

#include <filesystem>
#include <functional>
#include <string>

class SerialLink;

// A network port opened (at start-up, when config.ini remembers one, or from "Network
// port…").
struct NetworkChoice {
    std::string address;  // empty: no network port is in use
    bool opened = false;
    std::string failure;  // why it did not open ("cannot connect to HOST:PORT - ...")
};

// What the start-up choice of the port found, for the menu.
struct PortReport {
    PortState state;
    bool noPortFound = false;
    int deniedPort = 0;  // with no port found: the lowest this user may not open
    bool opened = false;
    PortOpenFailure openFailure = PortOpenFailure::None;
    NetworkChoice network;  // the network port config.ini remembers, used instead
};

// What a choice from the Com Port menu came to.
struct ComChoice {
    int port = 0;
    bool opened = false;
    PortOpenFailure failure = PortOpenFailure::None;
};

// The work the window asks of the link thread: the port's discovery and choice, and the
// transfers. Each returns what it found; none shows anything.
//
// Thread: the link thread only, with the port it owns. The port state lives here, on that
// thread; the window keeps the copy each report brings.
class LinkWork {
public:
    LinkWork(std::filesystem::path configPath, std::function<void()> beforeProbe);

    // The start-up choice: discovery, the remembered port or the lowest that opened, opened.
    PortReport setComPort(SerialLink& com1);
    // Item `index` (0 to 9) of the Com Port menu: remembered (and the network port forgotten),
    // then opened.
    ComChoice chooseCom(SerialLink& com1, int index);
    // A network port (an address already checked): remembered, then opened.
    NetworkChoice chooseNetwork(SerialLink& com1, const std::string& address);
    // The port the state says is chosen (1 to 10, 0 before a choice).
    int comPort() const { return m_state.ComPort; }

    // Runs `job` on the port with `view` at the given pace, in the backup folder `folder`. A
    // job that throws ends as Failed: the window must hear that the run ended, whatever
    // happened inside it.
    Outcome runJob(SerialLink& com1, View& view, const Timing& timing, bool fast,
                   const std::filesystem::path& folder, const TransferJob& job);

private:
    NetworkChoice openNetwork(SerialLink& com1, const std::string& address);

    std::filesystem::path m_configPath;
    std::function<void()> m_beforeProbe;
    PortState m_state;
};
