#include "LinkWork.h"

#include "FormLog.h"
#include "PortLine.h"
#include "SerialLink.h"
#include "Settings.h"

#include <exception>

LinkWork::LinkWork(std::filesystem::path configPath, std::function<void()> beforeProbe)
    : m_configPath(std::move(configPath)), m_beforeProbe(std::move(beforeProbe)) {}

PortReport LinkWork::setComPort(SerialLink& com1) {
    if (m_beforeProbe)
        m_beforeProbe();
    const SetComPortResult result = SetComPort(com1, m_state, m_configPath);
    return PortReport{m_state, result.noPortFound, result.deniedPort, result.opened,
                      result.openFailure};
}

ComChoice LinkWork::chooseCom(SerialLink& com1, int index) {
    PortOpenFailure failure = PortOpenFailure::None;
    const bool opened = MnuCom_Click(com1, m_state, index, m_configPath, nullptr, &failure);
    return ComChoice{m_state.ComPort, opened, failure};
}

Outcome LinkWork::runJob(SerialLink& com1, View& view, const Timing& timing, bool fast,
                         const TransferJob& job) {
    PortLine line(com1);
    Transfer transfer{line, view, timing};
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
