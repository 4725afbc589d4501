#include "HistoryPanel.h"

#include "Utf8Text.h"
#include "VersionDiff.h"

namespace fs = std::filesystem;

namespace {

// A transfer's view with another backup folder: everything else goes to the window's own.
class VersionFolderView final : public View {
public:
    VersionFolderView(View& inner, fs::path folder) : m_inner(inner), m_folder(std::move(folder)) {}
    void setStatus(const std::string& text) override { m_inner.setStatus(text); }
    void setDots(bool running) override { m_inner.setDots(running); }
    fs::path backupFolder() override { return m_folder; }
    bool confirmOverwrite(const std::string& message) override {
        return m_inner.confirmOverwrite(message);
    }
    bool confirmRestore(const std::string& question, const fs::path& source) override {
        return m_inner.confirmRestore(question, source);
    }
    void showResult(const std::string& line) override { m_inner.showResult(line); }
    void setFinalStatus(const std::string& status, const std::string& note) override {
        m_inner.setFinalStatus(status, note);
    }

private:
    View& m_inner;
    fs::path m_folder;
};

}  // namespace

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

TransferJob inVersionFolder(TransferJob job, fs::path folder) {
    return [job = std::move(job), folder = std::move(folder)](Transfer& t) {
        VersionFolderView view(t.view, folder);
        Transfer inVersion{t.line, view, t.timing, t.state, t.pace, t.historyKeep};
        const Outcome outcome = job(inVersion);
        t.state = inVersion.state;
        return outcome;
    };
}
