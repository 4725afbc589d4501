#pragma once

#include "SharedFolder.h"
#include "View.h"

#include <QString>

#include <functional>

// The transfers' view on the window, used on the link thread. Every call is handed to the
// GUI thread (the sinks emit queued signals or ask through the event loop); the backup
// folder is the copy the window keeps current.
class WindowView final : public View {
public:
    struct Sinks {
        std::function<void(const QString&)> status;
        std::function<void(bool)> dots;
        std::function<bool(const std::string&)> confirm;
        std::function<void(const QString&)> result;  // a comparison's result line
    };

    WindowView(Sinks sinks, const SharedFolder& folder);

    void setStatus(const std::string& text) override;
    void setDots(bool running) override;
    std::filesystem::path backupFolder() override;
    bool confirmOverwrite(const std::string& message) override;
    void showResult(const std::string& line) override;

private:
    Sinks m_sinks;
    const SharedFolder& m_folder;
};
