#include "form/RunStatus.h"

#include "form/FormTexts.h"
#include "pc/PlainFile.h"
#include "pc/Utf8Text.h"
#include "report/RunWords.h"
#include "report/Texts.h"
#include "store/FileNames.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The final texts of a run that failed part-way: each one says that it failed, not why.
bool saysOnlyThatItFailed(const RunEvent& e) {
    return e.kind == RunEvent::Kind::End &&
           (e.ending == Ending::IncompleteBackup || e.ending == Ending::IncompleteRestore ||
            e.ending == Ending::CompareIncomplete);
}

bool isFailure(const RunEvent& e, Cause cause) {
    return (e.kind == RunEvent::Kind::Failure ||
            (e.kind == RunEvent::Kind::End && e.ending == Ending::Failure)) &&
           e.cause == cause;
}

// Opened as a restore opens it: never through a link, never waiting on a pipe.
bool readable(const fs::path& file) {
    ReadOnlyFile in;
    return in.open(file) == ReadOnlyFile::Open::Opened;
}

// The first section or recipe file of `folder` that is not there to be read.
fs::path firstMissing(const fs::path& folder, bool recipes) {
    if (recipes)
        return readable(recipeFilePath(folder)) ? fs::path() : recipeFilePath(folder);
    for (int n = 1; n <= 9; ++n)
        if (!readable(sectionFilePath(folder, n)))
            return sectionFilePath(folder, n);
    return {};
}

bool readOnlyFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::is_directory(st))
        return false;
    return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

ShownStatus RunStatus::shown(const RunEvent& event) {
    const std::string text = utf8FromEightBit(texts::words(event));
    switch (event.kind) {
        case RunEvent::Kind::Progress: {
            m_cause.clear();
            const bool compared =
                event.comparing && (event.step == Step::Receiving || event.step == Step::Received);
            std::string shown =
                compared ? formtexts::comparingSection(event.which, event.step == Step::Received)
                         : text;
            shown += m_count.suffix(event);
            return {std::move(shown),
                    StatusTone::Normal,
                    event.step == Step::Parameter,
                    {},
                    event.step == Step::Sending};
        }
        case RunEvent::Kind::Failure: {
            std::string shown = named(event, text);
            m_cause = shown;
            return {std::move(shown), StatusTone::Alert, false, pathsOf(event)};
        }
        case RunEvent::Kind::End:
            break;
    }
    std::string shown = saysOnlyThatItFailed(event) ? withCause(text) : named(event, text);
    if (!event.note.empty())
        shown += " - " + utf8FromEightBit(event.note);
    // The conclusion first, so that a line too short for the rest still says it.
    if (event.previous != Previous::Unknown)
        shown = formtexts::backupConclusion(event.recipeFile, event.ending == Ending::Stopped,
                                            event.previous == Previous::Unchanged) +
                " - " + shown;
    if (event.endedWell()) {
        m_endedIn = event.where;
        m_previousKept = event.previousKept;
    }
    return {std::move(shown), event.endedWell() ? StatusTone::Normal : StatusTone::Alert, false,
            pathsOf(event)};
}

std::vector<std::string> RunStatus::pathsOf(const RunEvent& event) const {
    std::vector<std::string> paths;
    for (const fs::path* path : {&event.file, &event.kept, &event.where, &m_folder}) {
        if (!path->empty())
            paths.push_back(utf8FromPath(*path));
    }
    // Longest first, so that a folder inside a longer path is not shortened on its own first.
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return paths;
}

std::string RunStatus::withCause(const std::string& text) {
    std::string shown = m_cause.empty() ? text : m_cause + " - " + text;
    m_cause.clear();
    return shown;
}

std::string RunStatus::named(const RunEvent& event, const std::string& text) const {
    if (m_folder.empty())
        return text;
    // A refusal that names no file of its own: the first file missing is named.
    const bool sections = isFailure(event, Cause::BackupFilesNotFound) && event.file.empty();
    if (sections || (isFailure(event, Cause::RecipeFileNotFound) && event.file.empty())) {
        const fs::path missing = firstMissing(m_folder, !sections);
        return missing.empty() ? text
                               : text + " - " + formtexts::missingFile(utf8FromPath(missing));
    }
    if (isFailure(event, Cause::InvalidDirectory) && readOnlyFolder(m_folder))
        return text + " - " + formtexts::folderReadOnly(utf8FromPath(m_folder));
    return text;
}
