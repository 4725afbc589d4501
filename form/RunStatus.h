#pragma once

#include "form/FormView.h"
#include "report/ProgressCount.h"
#include "report/RunEvent.h"

#include <filesystem>
#include <string>
#include <vector>

// The window's words and colour for what a run reports: the one place they are made.
//
// The colour comes from the event's kind: the window's ordinary colour for progress and for a
// run that ended well, red for a failure and for every other end (a failed or stopped run, a
// comparison that found differences).
//
// The command line prints each status on a line of its own, so the cause of a failure stays
// on the screen above the final status. The window has one status line: a cause shown there
// is replaced a moment later by "Incomplete backup" or "Error - Incomplete restore". So the
// window puts the cause first in that final status ("Error - check Korvane is in correct mode
// - Incomplete backup - …"). It also names what the final texts leave the technician to look
// for: the missing backup file behind "not found", the folder behind "Invalid directory name"
// when that folder cannot be written.
//
// Progress carries its count and the time left behind the words ("Receiving data 3 of 9 …
// about 30 s left", "Recipe 4 of 10 (parameter 12)"); a section read to be compared says so
// ("Comparing section 3 of 9").
//
// The final status of a backup that did not finish starts with what it comes to ("Backup
// stopped - previous backup unchanged - …"), the words of the run after it.
//
// Texts are UTF-8. Thread: the link thread, for one run.
struct ShownStatus {
    std::string text;
    StatusTone tone = StatusTone::Normal;
    // The same step as the status before, told more precisely (a recipe's next parameter):
    // the dots shown behind it so far stay.
    bool continues = false;
    // The paths the text holds, as they appear in it: the ones the line may shorten.
    std::vector<std::string> paths;
    // A section of a Full restore is going out: from here the controller holds part of it.
    bool sendingSection = false;
};

class RunStatus {
public:
    // `folder`: the run's backup folder, given when it started.
    // `now`: the clock the time left is measured by.
    explicit RunStatus(std::filesystem::path folder,
                       ProgressCount::Clock now = std::chrono::steady_clock::now)
        : m_folder(std::move(folder)), m_count("\u2026", std::move(now)) {}

    // An event of the run as the window shows it.
    ShownStatus shown(const RunEvent& event);
    // Where the run that ended well did its work (its end's folder); empty before that.
    const std::filesystem::path& endedIn() const { return m_endedIn; }
    // Where the set the run replaced went under History; empty when none.
    const std::filesystem::path& previousKept() const { return m_previousKept; }

private:
    std::string named(const RunEvent& event, const std::string& text) const;
    std::string withCause(const std::string& text);
    std::vector<std::string> pathsOf(const RunEvent& event) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_endedIn;
    std::filesystem::path m_previousKept;
    std::string m_cause;  // the last error shown since the last progress
    ProgressCount m_count;
};
