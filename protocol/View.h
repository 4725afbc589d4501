#pragma once

#include "report/RunEvent.h"

#include <filesystem>
#include <string>

// What a transfer shows and asks. The window implements it with queued signals, the
// command line with lines on the terminal, the tests with a recorder. Called from the
// thread that runs the transfer.
//
// A run reports what happens as events (RunEvent.h); each view turns them into its own words
// and colour. The run's folder and files come with the run (Transfer), never from the view.
class View {
public:
    virtual ~View() = default;

    // Progress, a failure, or the run's end with what it left on disk.
    virtual void report(const RunEvent& event) = 0;
    // Starts or stops the progress dots (one "." every 1500 ms behind the status).
    virtual void setDots(bool running) = 0;
    // The overwrite question; true only for OK.
    virtual bool confirmOverwrite(const std::string& message) = 0;

    // The question before a restore overwrites the controller from `source` (the backup
    // folder, or the recipe file); true only for OK. Asked like the overwrite question unless
    // a view says otherwise (the command line asks nothing and names the source instead).
    virtual bool confirmRestore(const std::string& question, const std::filesystem::path& source) {
        (void)source;
        return confirmOverwrite(question);
    }

    // One line of a comparison's result ("Section 3: identical" and the like), bytes escaped
    // already. The command line prints each on a line of its own; the window gathers them for
    // a dialog shown when the run has ended.
    virtual void showResult(const std::string& line) = 0;
};
