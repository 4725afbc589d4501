/*
 * Records the moves of a commit so that a commit cut short can be finished later. write stores the
 * record under kFileName through a temporary file that is flushed first. finishInterruptedCommit
 * acts on a folder that has a record and whose lock it holds: it checks the record, makes the
 * moves still pending and then removes it, but only once every listed move is made.
 */
#include "CommitRecord.h"

#include "FileNames.h"
#include "FolderLock.h"
#include "OwnFile.h"
#include "SafeFiles.h"
#include "Texts.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A record is this line, then one line per move as from, tab, to, then kLastLine, with every line
// ending in a newline.
constexpr std::string_view kFirstLine = "korvane commit";
constexpr std::string_view kLastLine = "end";
// Far more than nine moves ever need.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

bool isSectionName(const std::string& name) {
    for (int n = 1; n <= 9; ++n) {
        // Compares against the bare file name of section n, so a to name with any folder part
        // never matches.
        if (name == sectionFilePath(fs::path(), n).string())
            return true;
    }
    return false;
}

bool isTemporaryName(const std::string& name) {
    // Names holding a slash, backslash or colon are refused, so folder / from always names an
    // entry directly in the folder.
    return name.rfind("~korvane-section-", 0) == 0 && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.find_first_of("/\\:") == std::string::npos;
}

// The moves of the record, or false when it is not one this program wrote whole.
bool readRecord(const fs::path& file, std::vector<commitrecord::Move>& moves) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
        return false;
    // One byte past the limit is asked for, so a longer file is told apart from one of exactly the
    // limit.
    std::string text(kMaxRecordBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || text.size() > kMaxRecordBytes)
        return false;

    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;  // cut short: no record of ours
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // An empty file yields no lines and fails here, as does one missing its first or last line.
    if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine)
        return false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::size_t tab = lines[i].find('\t');
        if (tab == std::string::npos)
            return false;
        // Everything after the first tab is the target, so a further tab makes it fail
        // isSectionName.
        commitrecord::Move move{lines[i].substr(0, tab), lines[i].substr(tab + 1)};
        if (!isTemporaryName(move.from) || !isSectionName(move.to))
            return false;
        moves.push_back(std::move(move));
    }
    return true;
}

bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

namespace commitrecord {

bool write(const fs::path& folder, const std::vector<Move>& moves, std::string& error) {
    std::string text(kFirstLine);
    text += '\n';
    for (const Move& move : moves)
        text += move.from + '\t' + move.to + '\n';
    text += kLastLine;
    text += '\n';

    const fs::path temporary = folder / ("~korvane-commit-" + uniqueTag() + ".tmp");
    OwnFile file;
    const bool written = file.open(temporary, OwnFile::Mode::CreateNew) && file.write(text);
    const bool closed = file.close();
    if (!written || !closed) {
        error = texts::fileFailure(texts::kCouldNotWrite, temporary, file.error());
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    // The record appears under kFileName only as a whole file, moved in after its flush.
    if (!syncFile(temporary) || !replaceFile(temporary, folder / kFileName)) {
        error = texts::fileFailure(texts::kCouldNotWrite, folder / kFileName, lastSystemError());
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    if (!syncFolder(folder)) {
        error = texts::fileFailure(texts::kCouldNotWrite, folder, lastSystemError());
        commitrecord::remove(folder);
        return false;
    }
    return true;
}

void remove(const fs::path& folder) {
    std::error_code ec;
    fs::remove(folder / kFileName, ec);
    syncFolder(folder);
}

}  // namespace commitrecord

CommitFinish finishCommitInHeldFolder(const fs::path& folder,
                                      const commitrecord::ReplaceStep& replace) {
    CommitFinish result;
    const fs::path record = folder / commitrecord::kFileName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(record, ec)))
        return result;

    // Failed is set before the checks so that every early return below reports failure.
    result.state = CommitFinish::State::Failed;
    std::vector<commitrecord::Move> moves;
    if (!readRecord(record, moves)) {
        result.cause = record.string() + " is not a record this program wrote";
        return result;
    }
    // The moves run in order, so the ones already done come first: their temporary files are
    // gone and their section files there. A gap after a move still to do means files went
    // missing by other hands: then the set cannot be told whole.
    bool pendingSeen = false;
    for (const auto& move : moves) {
        const bool pending = isFile(folder / move.from);
        // Example with moves A, B, C: A done with B and C pending passes. A done, B pending and
        // C's temporary gone fails at C. Any done move whose section file is not there also fails.
        if (!pending && (pendingSeen || !isFile(folder / move.to))) {
            result.cause = (folder / move.from).string() + " is missing";
            return result;
        }
        pendingSeen = pendingSeen || pending;
    }
    for (const auto& move : moves) {
        const fs::path from = folder / move.from;
        if (!isFile(from))
            continue;
        syncFile(from);
        const bool moved =
            replace ? replace(from, folder / move.to) : replaceFile(from, folder / move.to);
        if (!moved) {
            result.cause = texts::moveFailure(from, move.to, lastSystemError());
            // The folder is flushed so the moves already made persist, and the record stays for a
            // later attempt.
            syncFolder(folder);
            return result;
        }
    }
    syncFolder(folder);
    commitrecord::remove(folder);
    result.state = CommitFinish::State::Finished;
    return result;
}

bool hasCommitRecord(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / commitrecord::kFileName, ec));
}

CommitFinish finishInterruptedCommit(const fs::path& folder) {
    // Only a folder with a record is touched: looking at a folder writes nothing into it.
    if (!hasCommitRecord(folder))
        return {};
    const FolderLock lock(folder);
    // A folder whose lock cannot be held is left as it is and reported like one without a record.
    if (lock.state() != FolderLock::State::Held)
        return {};
    return finishCommitInHeldFolder(folder);
}
