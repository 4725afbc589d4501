/*
 * Runs the link thread's port work and reports only through signals. link() makes the SerialLink
 * on first use, and each job gets a PortLine and a WindowView over it. A cancel asked for before
 * the link exists is stored in m_cancelPending and passed to the link when link() creates it;
 * runJob clears both the flag and the link's cancel state once its job ends.
 */
#include "LinkWorker.h"

#include "PortLine.h"
#include "SerialLink.h"
#include "WindowView.h"

#include <exception>

LinkWorker::LinkWorker(Setup setup) : m_setup(std::move(setup)) {}

LinkWorker::~LinkWorker() = default;

void LinkWorker::requestCancel() {
    std::lock_guard lock(m_cancelMutex);
    m_cancelPending = true;
    // m_link is read under the same mutex that link() holds while publishing it, so a request
    // cannot fall between the creation and the publication of the link.
    if (m_link)
        m_link->requestCancel();
}

SerialLink& LinkWorker::link() {
    if (m_link)
        return *m_link;
    auto created = std::make_unique<SerialLink>();
    created->setReplySilence(m_setup.timing.replySilence);
    created->setPortLostHandler(
        [this](const std::string& why) {
            // Reports the port number held at the moment of loss, with the system's reason
            // converted from the local 8-bit encoding.
            emit portLost(m_state.ComPort, QString::fromLocal8Bit(why));
        });
    // The pending flag is checked and m_link set under one lock, so a cancel that arrived before
    // creation still reaches the new link.
    std::lock_guard lock(m_cancelMutex);
    if (m_cancelPending)
        created->requestCancel();
    m_link = std::move(created);
    return *m_link;
}

void LinkWorker::setComPort(const std::filesystem::path& configPath) {
    SerialLink& com1 = link();
    if (m_setup.beforeProbe)
        m_setup.beforeProbe();
    const SetComPortResult result = SetComPort(com1, m_state, configPath);
    emit portsChosen(PortReport{m_state, result.noPortFound, result.deniedPort, result.opened,
                                result.openFailure});
}

void LinkWorker::chooseCom(int index, const std::filesystem::path& configPath) {
    std::string error;
    PortOpenFailure failure = PortOpenFailure::None;
    const bool opened = MnuCom_Click(link(), m_state, index, configPath, &error, &failure);
    emit comChosen(m_state.ComPort, opened, failure, QString::fromLocal8Bit(error));
}

void LinkWorker::runJob(const Job& job) {
    SerialLink& com1 = link();
    PortLine line(com1);
    WindowView view(WindowView::Sinks{
                        [this](const QString& text) { emit statusChanged(text); },
                        [this](bool running) { emit dotsChanged(running); },
                        [this, &com1](const std::string& text) {
                            // With no Confirm set the answer is no; the stop test is the link's
                            // cancelled state, so a cancel also ends the wait for the user.
                            return m_setup.confirm &&
                                   m_setup.confirm(text, [&com1] { return com1.cancelled(); });
                        },
                        [this](const QString& line) { emit resultLine(line); },
                    },
                    *m_setup.folder);
    Transfer transfer{line, view, m_setup.timing};
    Outcome outcome = Outcome::Failed;
    try {
        // If the job throws a std::exception, outcome stays Failed.
        outcome = job(transfer);
    } catch (const std::exception& e) {
        // The window must hear that the run ended, whatever happened inside it.
        qWarning("transfer ended by an exception: %s", e.what());
    }
    {
        // A stop asked for this transfer ends with it; the port stays usable for the next.
        std::lock_guard lock(m_cancelMutex);
        // Cleared after the job whatever its outcome, so a cancel for this job does not stop the
        // next one.
        m_cancelPending = false;
        com1.clearCancel();
    }
    emit jobFinished(outcome);
}

void LinkWorker::shutDown() {
    std::lock_guard lock(m_cancelMutex);
    // Reset under the mutex, so a requestCancel from another thread never reaches a link that is
    // being destroyed.
    m_link.reset();
}
