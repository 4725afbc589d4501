#pragma once

#include "FormView.h"

#include <filesystem>
#include <string>
#include <string_view>

// The colour a status is drawn in: the window's ordinary colour for progress, success and a
// cancelled question, red for everything else (an error, a failed or stopped transfer, a port
// that would not open). UTF-8, as shown.
StatusTone statusTone(std::string_view text);

// What the window shows of one transfer's statuses, beyond what the command line prints.
//
// The command line prints each status on a line of its own, so the cause of a failure stays
// on the screen above the final status. The window has one status line: a cause shown there
// is replaced a moment later by "Incomplete backup" or "Error - Incomplete restore". So the
// window puts the cause first in that final status ("Error - check Korvane is in correct mode
// - Incomplete backup - …"). It also names what the final texts leave the technician to look
// for: the missing backup file behind "not found", the folder behind "Invalid directory name"
// when that folder cannot be written.
//
// Texts are UTF-8. Thread: the link thread, for one run.
class RunStatus {
public:
    // The run's backup folder, as the run first read it.
    void folderRead(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return m_folder; }

    // A status of the run as the window shows it.
    std::string status(const std::string& text);
    // A final status with its note on what the run left on disk.
    std::string finalStatus(const std::string& text, const std::string& note);

private:
    std::string named(const std::string& text) const;
    std::string withCause(const std::string& text);

    std::filesystem::path m_folder;
    bool m_folderKnown = false;
    std::string m_cause;  // the last error shown since the last progress
};
