#pragma once

#include "FormView.h"
#include "RunStatus.h"
#include "SharedFolder.h"
#include "View.h"

#include <functional>
#include <string>

// The transfers' view on the window, used on the link thread. Texts are decoded from the
// system's 8-bit code page here and handed on as UTF-8; every sink hands its call to the
// window's thread, except `ask`, which waits there for the answer (or for a stop). The backup
// folder is the copy the window keeps current.
class LinkView final : public View {
public:
    struct Sinks {
        std::function<void(std::string text)> status;
        std::function<void(bool running)> dots;
        std::function<bool(const Question& question)> ask;
        std::function<void(std::string line)> result;  // a comparison's result line
    };

    LinkView(Sinks sinks, const SharedFolder& folder);

    void setStatus(const std::string& text) override;
    void setFinalStatus(const std::string& status, const std::string& note) override;
    void setDots(bool running) override;
    std::filesystem::path backupFolder() override;
    bool confirmOverwrite(const std::string& message) override;
    bool confirmRestore(const std::string& question, const std::filesystem::path& source) override;
    void showResult(const std::string& line) override;

    // The backup folder as the run first read it; empty when it read none.
    std::filesystem::path folderRead() const { return m_run.folder(); }

private:
    Sinks m_sinks;
    RunStatus m_run;
    const SharedFolder& m_folder;
};
