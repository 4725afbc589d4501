#pragma once

#include "Outcome.h"
#include "PortChoice.h"
#include "SharedFolder.h"
#include "Timing.h"
#include "TransferState.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class SerialLink;

// What SetComPort found, for the menu.
struct PortReport {
    PortState state;
    bool noPortFound = false;
    int deniedPort = 0;  // with no port found: the lowest this user may not open
    bool opened = false;
    PortOpenFailure openFailure = PortOpenFailure::None;
};
Q_DECLARE_METATYPE(PortReport)
Q_DECLARE_METATYPE(PortOpenFailure)
Q_DECLARE_METATYPE(Outcome)

// The link thread's worker: owns the serial port (created on this thread, on first use) and
// runs discovery, port changes and transfers there, one after the other, in the order they
// were asked for. It talks back only through queued signals.
//
// Thread: every member runs on the link thread, except requestCancel(), which any thread may
// call.
class LinkWorker : public QObject {
    Q_OBJECT

public:
    using Job = std::function<Outcome(Transfer&)>;
    // Asks the overwrite question on the GUI thread; `stop` tells it to give up waiting.
    using Confirm = std::function<bool(const std::string& text, const std::function<bool()>& stop)>;

    struct Setup {
        Timing timing;
        const SharedFolder* folder = nullptr;
        Confirm confirm;
        std::function<void()> beforeProbe;  // tests: runs on the link thread before discovery
    };

    explicit LinkWorker(Setup setup);
    ~LinkWorker() override;

    // Stops the running transfer at its next step, or the next one to start if none runs.
    // The request holds until that transfer has ended.
    void requestCancel();

    void setComPort(const std::filesystem::path& configPath);
    void chooseCom(int index, const std::filesystem::path& configPath);
    void runJob(const Job& job);
    // Closes the port; the worker may then be destroyed from another thread.
    void shutDown();

signals:
    void portsChosen(const PortReport& report);
    // `failure` says why the port did not open, `error` in the system's words.
    void comChosen(int port, bool opened, PortOpenFailure failure, const QString& error);
    void portLost(int port, const QString& why);
    void statusChanged(const QString& text);
    void dotsChanged(bool running);
    // One result line of a comparison, before the jobFinished that ends it.
    void resultLine(const QString& line);
    void jobFinished(Outcome outcome);

private:
    SerialLink& link();

    Setup m_setup;
    PortState m_state;
    std::unique_ptr<SerialLink> m_link;
    std::mutex m_cancelMutex;  // guards m_cancelPending and the publication of m_link
    bool m_cancelPending = false;
};
