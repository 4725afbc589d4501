/*
 * Holds a Full backup's nine sections in temporary files beside the folder's n.KVX set until the
 * whole set has come. commit replaces every target only when all nine were received. Otherwise
 * keepIncomplete moves what came into a new subfolder. The destructor removes whatever temporaries
 * are left.
 */
#include "BackupSet.h"

#include "FileNames.h"
#include "SafeFiles.h"

#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = "~korvane-section-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool isTemporaryName(const std::string& name) {
    // Needs at least one character between prefix and suffix, so the prefix followed directly by
    // the suffix is no match.
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) == 0 &&
           name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                        kTemporarySuffix) == 0;
}

bool isEmptyFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A size that cannot be read counts as empty, so such a cut section is not kept.
    return ec || size == 0;
}

}  // namespace

SectionSet::SectionSet(fs::path folder) : m_folder(std::move(folder)) {}

SectionSet::~SectionSet() { removeTemporaries(); }

fs::path SectionSet::temporary(int n) const {
    return m_folder / (std::string(kTemporaryPrefix) + std::to_string(n) +
                       std::string(kTemporarySuffix));
}

void SectionSet::removeStale() const {
    std::error_code ec;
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
        fs::remove(temporary(n), ec);
    }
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
        // A section not received, or one whose flush fails, ends the commit with done false and
        // moved 0, before any n.KVX is touched.
        if (!m_received[n] || !syncFile(temporary(n)))
            return result;
    }
    for (int n = 1; n <= kSections; ++n) {
        if (!replaceFile(temporary(n), sectionFilePath(m_folder, n))) {
            syncFolder(m_folder);
            return result;
        }
        // Example: if the move of section 4 fails, moved stays 3, so sections 1 to 3 are new and 4
        // to 9 are old.
        result.moved = n;
    }
    result.done = syncFolder(m_folder);
    return result;
}

fs::path SectionSet::keepIncomplete() {
    bool anything = false;
    for (int n = 1; n <= kSections; ++n)
        anything = anything || m_received[n];
    // The cut section is kept only when it is within 1 to 9, was not also marked received, and its
    // temporary holds bytes.
    const bool keepCut = m_cut >= 1 && m_cut <= kSections && !m_received[m_cut] &&
                         !isEmptyFile(temporary(m_cut));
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
        // replaceFile comes first so it runs for every section, even after movedAny is already
        // true.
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
