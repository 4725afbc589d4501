#include "store/CommitRecord.h"

#include "pc/FolderLock.h"
#include "pc/OwnFile.h"
#include "pc/PlainFile.h"
#include "pc/SafeFiles.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/FileNames.h"
#include "store/History.h"

#include <cerrno>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstLine = "korvane commit";
constexpr std::string_view kLastLine = "end";
// Far more than nine moves ever need.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

constexpr std::string_view kKeepWord = "keep";

bool isSectionName(const std::string& name) {
    for (int n = 1; n <= 9; ++n) {
        if (name == sectionFilePath(fs::path(), n).string())
            return true;
    }
    return false;
}

bool isSetFileName(const std::string& name) {
    return isSectionName(name) || name == recipeFilePath(fs::path()).string();
}

bool isTemporaryName(const std::string& name) {
    return (name.rfind("~korvane-section-", 0) == 0 || name.rfind("~korvane-recipes-", 0) == 0) &&
           name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.find_first_of("/\\:") == std::string::npos;
}

// "History/<version>/n.KVX" for a section, "History/Recipes <time>.KVX" for the recipe file.
bool isKeptName(const std::string& from, const std::string& to) {
    const std::string prefix = std::string(history::kFolderName) + "/";
    if (to.rfind(prefix, 0) != 0)
        return false;
    const std::string rest = to.substr(prefix.size());
    if (from == recipeFilePath(fs::path()).string())
        return history::isRecipeVersionName(rest);
    const std::size_t slash = rest.find('/');
    return slash != std::string::npos && history::isVersionName(rest.substr(0, slash)) &&
           rest.substr(slash + 1) == from;
}

bool isValidMove(const commitrecord::Move& move) {
    return move.keep ? isSetFileName(move.from) && isKeptName(move.from, move.to)
                     : isTemporaryName(move.from) && isSetFileName(move.to);
}

// The moves of the record, or false when it is not one this program wrote whole.
bool readRecord(const fs::path& file, std::vector<commitrecord::Move>& moves) {
    // Read as every backup file is: a link or a pipe at the name is refused, never waited on.
    std::string text;
    if (readBounded(file, text, kMaxRecordBytes) != FileRead::Read)
        return false;

    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;  // cut short: no record of ours
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine)
        return false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = lines[i].find('\t', start);
            fields.push_back(lines[i].substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        commitrecord::Move move;
        if (fields.size() == 2)
            move = {fields[0], fields[1], false};
        else if (fields.size() == 3 && fields[0] == kKeepWord)
            move = {fields[1], fields[2], true};
        else
            return false;
        if (!isValidMove(move))
            return false;
        moves.push_back(std::move(move));
    }
    return true;
}

bool isFile(const fs::path& path) {
    return isPlainFile(path);
}

// A kept file's way into History: History and its version folder are folders of their own
// inside the backup folder, or not there yet. Empty when so; otherwise the one that is not.
fs::path linkOnTheWay(const fs::path& folder, const commitrecord::Move& move) {
    if (!move.keep)
        return {};
    const fs::path history = history::folderOf(folder);
    if (!history::isFolderOrAbsent(history))
        return history;
    const fs::path version = commitrecord::targetPath(folder, move).parent_path();
    if (version != history && !history::isFolderOrAbsent(version))
        return version;
    return {};
}

bool isTaken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Still to do: the file to move is there (and, for a kept file, its place under History free).
bool isPending(const fs::path& folder, const commitrecord::Move& move) {
    const fs::path to = commitrecord::targetPath(folder, move);
    return isFile(folder / move.from) && (!move.keep || !isTaken(to));
}

// Done: a kept file is in History (its old place may hold the new file since); a new file has
// left its temporary name for its place.
bool isDone(const fs::path& folder, const commitrecord::Move& move) {
    const fs::path to = commitrecord::targetPath(folder, move);
    return move.keep ? isFile(to) : !isFile(folder / move.from) && isFile(to);
}

}  // namespace

namespace commitrecord {

fs::path targetPath(const fs::path& folder, const Move& move) {
    return folder / fs::path(move.to).make_preferred();
}

bool carryOut(const fs::path& folder, const Move& move, const ReplaceStep& replace) {
    const fs::path from = folder / move.from;
    const fs::path to = targetPath(folder, move);
    if (move.keep) {
        // Never through a link: a History or version folder that is one would send the file
        // out of the backup folder.
        if (!linkOnTheWay(folder, move).empty()) {
            errno = ELOOP;
            return false;
        }
        // The version folder (and History itself) are made on the way, one at a time and
        // never through a link, and flushed, so that the moved file's new place survives a
        // power cut with it.
        const fs::path version = to.parent_path();
        for (const fs::path& made : {history::folderOf(folder), version}) {
            if (isPlainFolder(made))
                continue;
            std::error_code ec;
            if (!fs::create_directory(made, ec) || !isPlainFolder(made))
                return false;
            syncFolder(made.parent_path());
        }
    } else {
        syncFile(from);
    }
    const bool moved = replace ? replace(from, to) : replaceFile(from, to);
    if (moved && move.keep)
        syncFolder(to.parent_path());
    return moved;
}

bool write(const fs::path& folder, const std::vector<Move>& moves, std::string& error) {
    std::string text(kFirstLine);
    text += '\n';
    for (const Move& move : moves) {
        if (move.keep)
            text += std::string(kKeepWord) + '\t';
        text += move.from + '\t' + move.to + '\n';
    }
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

    result.state = CommitFinish::State::Failed;
    std::vector<commitrecord::Move> moves;
    if (!readRecord(record, moves)) {
        result.cause = record.string() + " is not a record this program wrote";
        return result;
    }
    // Nothing is moved through a link that leaves the folder, however the record names it.
    for (const auto& move : moves) {
        if (const fs::path link = linkOnTheWay(folder, move); !link.empty()) {
            result.cause = link.string() + " is a link or not a folder";
            return result;
        }
    }
    // The moves run in order, so the ones already done come first: their files are where they
    // were going. A gap after a move still to do means files went missing by other hands: then
    // the set cannot be told whole.
    bool pendingSeen = false;
    for (const auto& move : moves) {
        const bool pending = isPending(folder, move);
        if (!pending && (pendingSeen || !isDone(folder, move))) {
            result.cause = (folder / move.from).string() + " is missing";
            return result;
        }
        pendingSeen = pendingSeen || pending;
    }
    for (const auto& move : moves) {
        if (!isPending(folder, move))
            continue;
        if (!commitrecord::carryOut(folder, move, replace)) {
            result.cause = texts::moveFailure(folder / move.from, move.to, lastSystemError());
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
    if (lock.state() != FolderLock::State::Held)
        return {};
    return finishCommitInHeldFolder(folder);
}
