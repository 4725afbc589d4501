#pragma once

#include "form/FormView.h"
#include "form/RunStatus.h"
#include "protocol/View.h"

#include <filesystem>
#include <functional>
#include <string>

// The transfers' view on the window, used on the link thread for one run. Events become the
// window's words and colour here (RunStatus), decoded from the system's 8-bit code page and
// handed on as UTF-8; every sink hands its call to the window's thread, except `ask`, which
// waits there for the answer (or for a stop).
class LinkView final : public View {
public:
    struct Sinks {
        std::function<void(ShownStatus status)> status;
        std::function<void(bool running)> dots;
        std::function<bool(const Question& question)> ask;
        std::function<void(std::string line)> result;  // a comparison's result line
    };

    // `folder`: the run's backup folder, given when it started.
    LinkView(Sinks sinks, std::filesystem::path folder);

    void report(const RunEvent& event) override;
    void setDots(bool running) override;
    bool confirmOverwrite(const std::string& message) override;
    bool confirmRestore(const std::string& question, const std::filesystem::path& source) override;
    void showResult(const std::string& line) override;

    // Where the run did its work when it ended well; empty otherwise.
    const std::filesystem::path& endedIn() const { return m_run.endedIn(); }
    // Where the set a backup replaced went under History; empty when none.
    const std::filesystem::path& previousKept() const { return m_run.previousKept(); }

private:
    Sinks m_sinks;
    RunStatus m_run;
};
