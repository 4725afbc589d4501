#pragma once

#include "form/TransferJobs.h"
#include "store/History.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One line of the "History…" dialog, UTF-8: the set's name ("current" or its folder under
// History), when it was made, and what changed from the set before it.
struct HistoryRow {
    std::string name;
    std::string time;
    std::string change;
};

// What the "History…" dialog shows and does, without a toolkit: the Full sets a backup folder
// keeps, newest first (the current one, then each version under History), and, for the one
// selected, its differences from the current set and the folder a restore or a comparison
// with the controller then uses. Thread: the window's.
class HistoryPanel {
public:
    // Looks at `folder` afresh.
    void load(const std::filesystem::path& folder);
    const std::vector<HistoryRow>& rows() const { return m_rows; }

    // The folder of row `index` (a version folder is an ordinary backup folder); nothing for
    // a row that is not there.
    std::optional<std::filesystem::path> folderOf(int index) const;

    // The comparison of row `index` with the current set, in the lines of a comparison with
    // the controller (UTF-8), then its summary. The current set's own row shows what changed
    // from the version before it. Nothing when there is nothing to compare it with.
    struct Differences {
        std::vector<std::string> lines;
        std::string summary;
    };
    std::optional<Differences> differences(int index) const;

private:
    std::vector<history::Version> m_versions;
    std::vector<HistoryRow> m_rows;
};
