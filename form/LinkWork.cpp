#include "form/LinkWork.h"

#include "form/FormLog.h"
#include "pc/Settings.h"
#include "port/NetworkPortSetting.h"
#include "port/SerialLink.h"
#include "protocol/PortLine.h"

#include <exception>

LinkWork::LinkWork(std::filesystem::path configPath, std::function<void()> beforeProbe)
    : m_configPath(std::move(configPath)), m_beforeProbe(std::move(beforeProbe)) {}

PortReport LinkWork::setComPort(SerialLink& com1) {
    if (m_beforeProbe)
        m_beforeProbe();
    const SetComPortResult result = SetComPort(com1, m_state, m_configPath);
    PortReport report{m_state,       result.noPortFound, result.deniedPort,
                      result.opened, result.openFailure, {}};
    // A network port remembered from the last run is opened in place of the numbered one.
    if (const std::string network = storedNetworkPort(m_configPath); !network.empty())
        report.network = openNetwork(com1, network);
    return report;
}

NetworkChoice LinkWork::chooseNetwork(SerialLink& com1, const std::string& address) {
    storeNetworkPort(address, m_configPath);
    return openNetwork(com1, address);
}

NetworkChoice LinkWork::openNetwork(SerialLink& com1, const std::string& address) {
    com1.close();
    NetworkChoice choice{address, false, {}};
    choice.opened = com1.open(address, &choice.failure);
    if (choice.opened)
        com1.ClearBuffers();
    return choice;
}

ComChoice LinkWork::chooseCom(SerialLink& com1, int index) {
    // A numbered port replaces the network port; config.ini is written only when one was
    // remembered.
    if (!storedNetworkPort(m_configPath).empty())
        storeNetworkPort({}, m_configPath);
    PortOpenFailure failure = PortOpenFailure::None;
    const bool opened = choosePort(com1, m_state, index, m_configPath, nullptr, &failure);
    return ComChoice{m_state.ComPort, opened, failure};
}

Outcome LinkWork::runJob(SerialLink& com1, View& view, const Timing& timing, bool fast,
                         const std::filesystem::path& folder, const TransferJob& job) {
    PortLine line(com1);
    Transfer transfer{line, view, timing};
    transfer.folder = folder;
    // The pace chosen in the Options menu when the run was asked for holds for the whole run.
    transfer.pace = fast ? Pace::fast() : Pace::standard();
    // How many earlier versions a backup keeps, as config.ini says now.
    transfer.historyKeep = historyKeep(m_configPath);
    try {
        return job(transfer);
    } catch (const std::exception& e) {
        formlog::warning(std::string("transfer ended by an exception: ") + e.what());
    }
    return Outcome::Failed;
}
