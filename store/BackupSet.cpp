#include "store/BackupSet.h"

#include "pc/OwnFile.h"
#include "pc/SafeFiles.h"
#include "report/Texts.h"
#include "store/FileNames.h"
#include "store/History.h"

#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = "~korvane-section-";
// What a commit record is written under before it takes its own name.
constexpr std::string_view kRecordPrefix = "~korvane-commit-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool hasTemporaryName(const std::string& name, std::string_view prefix) {
    return name.size() > prefix.size() + kTemporarySuffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                        kTemporarySuffix) == 0;
}

bool isTemporaryName(const std::string& name) {
    return hasTemporaryName(name, kTemporaryPrefix) || hasTemporaryName(name, kRecordPrefix);
}

// Only ordinary files count: whatever else stands at a temporary name (a link, a pipe) was
// put there by other hands and is neither kept nor removed.
bool isOwnFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool isEmptyFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return !isOwnFile(path) || ec || size == 0;
}

}  // namespace

SectionSet::SectionSet(fs::path folder) : m_folder(std::move(folder)), m_tag(uniqueTag()) {}

SectionSet::~SectionSet() {
    if (!m_waiting)
        removeTemporaries();
}

fs::path SectionSet::temporary(int n) const {
    return m_folder / (std::string(kTemporaryPrefix) + std::to_string(n) + "-" + m_tag +
                       std::string(kTemporarySuffix));
}

void SectionSet::removeStale() const {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(m_folder / commitrecord::kFileName, ec)))
        return;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        if (isTemporaryName(it->path().filename().string()) &&
            !fs::is_directory(it->symlink_status(removeError)))
            fs::remove(it->path(), removeError);
    }
}

void SectionSet::removeTemporaries() const {
    for (int n = 1; n <= kSections; ++n) {
        std::error_code ec;
        if (isOwnFile(temporary(n)))
            fs::remove(temporary(n), ec);
    }
}

std::size_t SectionSet::room() const {
    std::size_t held = 0;
    for (int n = 1; n <= kSections; ++n) {
        std::error_code ec;
        const auto size = m_received[n] ? fs::file_size(temporary(n), ec) : 0;
        held += ec ? 0 : static_cast<std::size_t>(size);
    }
    return held >= texts::kMaxBackupBytes ? 0 : texts::kMaxBackupBytes - held;
}

bool SectionSet::targetsReplaceable() const {
    for (int n = 1; n <= kSections; ++n) {
        if (!isReplaceable(sectionFilePath(m_folder, n)))
            return false;
    }
    return true;
}

bool SectionSet::previousExists() const {
    for (int n = 1; n <= kSections; ++n) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(sectionFilePath(m_folder, n), ec)))
            return true;
    }
    return false;
}

SectionSet::CommitResult SectionSet::commit() {
    CommitResult result;
    // Everything on the disk before the first old file goes.
    for (int n = 1; n <= kSections; ++n) {
        if (!m_received[n])
            return result;
        if (!syncFile(temporary(n))) {
            result.failure =
                texts::fileFailure(texts::kCouldNotWrite, temporary(n), lastSystemError());
            return result;
        }
    }
    // The record of the moves, so a run cut off between two of them can be finished: first
    // the previous set into a version folder of its own under History, named by the time it
    // was made, then the new one into place.
    std::vector<commitrecord::Move> moves;
    if (m_keepHistory) {
        if (const auto made = history::sectionSetTime(m_folder)) {
            const std::string version =
                freeName(history::folderOf(m_folder), history::stamp(*made)).filename().string();
            result.version = history::folderOf(m_folder) / version;
            for (int n = 1; n <= kSections; ++n) {
                const std::string name = sectionFilePath(fs::path(), n).string();
                if (isOwnFile(m_folder / name))
                    moves.push_back({name,
                                     std::string(history::kFolderName) + "/" + version + "/" + name,
                                     true});
            }
        }
    }
    for (int n = 1; n <= kSections; ++n)
        moves.push_back(
            {temporary(n).filename().string(), sectionFilePath(fs::path(), n).string()});
    if (!commitrecord::write(m_folder, moves, result.failure))
        return result;

    for (std::size_t i = 0; i < moves.size(); ++i) {
        const commitrecord::Move& move = moves[i];
        if (!commitrecord::carryOut(m_folder, move, m_replace)) {
            result.failure = texts::moveFailure(m_folder / move.from, move.to, lastSystemError());
            syncFolder(m_folder);
            if (i == 0) {
                // Nothing moved: the previous set stands whole, and the record is not needed,
                // nor the version folder made for it (History too, when that left it empty).
                commitrecord::remove(m_folder);
                if (!result.version.empty()) {
                    std::error_code ec;
                    fs::remove(result.version, ec);
                    fs::remove(history::folderOf(m_folder), ec);
                    result.version.clear();
                }
            } else {
                // What was received stays where the record says, for the next run to move.
                result.waiting = m_waiting = true;
            }
            return result;
        }
        if (!move.keep)
            ++result.moved;
    }
    // All nine moved: the set is in place, whatever the flush of the folder says.
    syncFolder(m_folder);
    commitrecord::remove(m_folder);
    result.done = true;
    return result;
}

bool SectionSet::sameAsPrevious() const {
    for (int n = 1; n <= kSections; ++n) {
        if (!m_received[n] || !history::sameBytes(temporary(n), sectionFilePath(m_folder, n)))
            return false;
    }
    return true;
}

fs::path SectionSet::keepIncomplete() {
    bool anything = false;
    for (int n = 1; n <= kSections; ++n)
        anything = anything || m_received[n];
    const bool keepCut =
        m_cut >= 1 && m_cut <= kSections && !m_received[m_cut] && !isEmptyFile(temporary(m_cut));
    if (!anything && !keepCut) {
        removeTemporaries();
        return {};
    }

    std::error_code ec;
    const fs::path kept = freeName(m_folder, "Incomplete backup " + fileTimestamp());
    if (!fs::create_directory(kept, ec)) {
        removeTemporaries();
        return {};
    }
    bool movedAny = false;
    for (int n = 1; n <= kSections; ++n) {
        fs::path target;
        if (m_received[n])
            target = sectionFilePath(kept, n);
        else if (keepCut && n == m_cut)
            target = kept / (std::to_string(n) + " (incomplete).KVX");
        else
            continue;
        syncFile(temporary(n));
        movedAny = replaceFile(temporary(n), target) || movedAny;
    }
    removeTemporaries();
    if (!movedAny) {
        fs::remove(kept, ec);
        return {};
    }
    syncFolder(kept);
    syncFolder(m_folder);
    return kept;
}
