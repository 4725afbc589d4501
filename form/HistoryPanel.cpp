#include "form/HistoryPanel.h"

#include "pc/Utf8Text.h"
#include "store/VersionDiff.h"

namespace fs = std::filesystem;

void HistoryPanel::load(const fs::path& folder) {
    m_versions.clear();
    m_rows.clear();
    // The window restores and compares whole sets; recipe versions are files of their own.
    for (history::Version& v : history::versions(folder)) {
        if (v.recipes)
            continue;
        m_rows.push_back({utf8FromEightBit(v.name), history::shownTime(v.time), v.change});
        m_versions.push_back(std::move(v));
    }
}

std::optional<fs::path> HistoryPanel::folderOf(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_versions.size())
        return std::nullopt;
    return m_versions[static_cast<std::size_t>(index)].path;
}

std::optional<HistoryPanel::Differences> HistoryPanel::differences(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_versions.size() ||
        m_versions.front().name != history::kCurrentName)
        return std::nullopt;
    // The current set against the version before it; any version against the current set.
    const std::size_t older = index == 0 ? 1 : static_cast<std::size_t>(index);
    if (older >= m_versions.size())
        return std::nullopt;
    const VersionDiff diff = diffVersions(m_versions[older], m_versions.front());
    Differences shown;
    for (const std::string& line : diff.lines)
        shown.lines.push_back(utf8FromEightBit(line));
    shown.summary = utf8FromEightBit(diff.summary);
    return shown;
}
