#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The record a backup leaves in its folder while it moves a new set into place: which file
// of the previous set goes into History (see History.h) and which temporary file replaces
// which section or recipe file, in the order of the moves. It is on the disk before the first
// move and removed after the last, so a run cut off in between (the process killed, the power
// gone, a move refused) leaves a folder whose set the next run can finish from the record
// instead of one that mixes two backups, and the previous set whole under History.
namespace commitrecord {

inline constexpr const char* kFileName = "~korvane-commit";

// How a file is moved over another; replaceFile, or a test's own.
using ReplaceStep =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

// One move, both names inside the backup folder.
struct Move {
    std::string from;  // "~korvane-section-3-….tmp", or "3.KVX" when it is kept
    std::string to;    // "3.KVX", or "History/2026-03-02 101500/3.KVX" when it is kept
    // A file of the previous set that goes into History. Such a move is done once its target
    // is there; its target is new, so it is never replaced. A record of an earlier version
    // holds none of these.
    bool keep = false;
};

// The target of a move as a path: `to` may name a file under History with "/".
std::filesystem::path targetPath(const std::filesystem::path& folder, const Move& move);
// Carries out one move: a kept file's version folder is made first. False when it fails.
bool carryOut(const std::filesystem::path& folder, const Move& move, const ReplaceStep& replace);

// Writes the record whole (under a temporary name, flushed, then renamed into place) and
// flushes the folder. False with `error` set when that cannot be done.
bool write(const std::filesystem::path& folder, const std::vector<Move>& moves, std::string& error);
// Removes the record and flushes the folder.
void remove(const std::filesystem::path& folder);

}  // namespace commitrecord

// True when `folder` holds a commit record (one look, nothing written).
bool hasCommitRecord(const std::filesystem::path& folder);

// What finishing an interrupted commit came to.
struct CommitFinish {
    enum class State {
        None,      // no record: nothing was interrupted
        Finished,  // the moves are done, the record gone: the folder holds the new set
        Failed,    // the record stays; `cause` says why it cannot be carried out
    };
    State state = State::None;
    std::string cause;
};

// Carries out the moves of a record left in `folder`, for a caller that already has the folder
// for itself (see FolderLock): a move whose temporary file is gone (or, for a kept file, whose
// place under History is taken) was done before the run was cut off; the others are done now,
// in order. Then the record goes.
CommitFinish finishCommitInHeldFolder(const std::filesystem::path& folder,
                                      const commitrecord::ReplaceStep& replace = {});

// The same for a caller that does not hold the folder (the window when it starts or when the
// user picks a folder): a folder without a record is only looked at; one with a record is
// taken first, and left alone while another run has it (that run finishes the record itself).
// Quick: one look at the folder, unless there is a record to carry out.
CommitFinish finishInterruptedCommit(const std::filesystem::path& folder);
