#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The "Incomplete backup YYYY-MM-DD HHMMSS" folders that stopped and failed backups leave in
// the backup folder (SectionSet::keepIncomplete), listed so the user can tidy them away, and
// taken away: into the trash where the system has one (the freedesktop trash on Linux and
// other POSIX desktops, the Recycle Bin on Windows), else deleted.
//
// Only what this program makes is ever touched. A folder is listed only when it is a folder
// of its own directly in the backup folder (never a link, a junction or another reparse
// point), named exactly as a backup names it, owned by the user (POSIX), and holding nothing
// but section files as a backup keeps them ("n.KVX", "n (incomplete).KVX", n from 1 to 9),
// each an ordinary file. Anything else found there (a subfolder, a link, another file) leaves
// the folder out of the list and alone. Everything is looked at again just before a folder
// goes, and the folder must still be the very one listed (the same file-system object), so
// one changed or swapped while the list was shown is left where it is.
//
// Thread: the window's; every call works on the file system directly.

struct IncompleteBackup {
    std::string name;      // the folder's name, UTF-8
    std::string sections;  // what it holds: "1, 2, 3, 4 (cut short)"
    std::string made;      // when: "2026-12-17 14:01:09", from its name
    // Which file-system object it was when listed, and when its entries last changed (a file
    // added or taken away since shows there).
    std::uint64_t device = 0;
    std::uint64_t object = 0;
    std::int64_t changed = 0;
};

// The incomplete backups of `backupFolder`, oldest first (their names sort by time). At most
// kMostListed, the oldest ones.
inline constexpr std::size_t kMostListed = 1000;
std::vector<IncompleteBackup> listIncompleteBackups(const std::filesystem::path& backupFolder);

struct TidyResult {
    int trashed = 0;  // moved to the trash / Recycle Bin
    int deleted = 0;  // deleted outright: no trash on that disk
    // The names left alone (changed since they were listed, or the system refused), each
    // with why.
    std::vector<std::string> leftAlone;
};

// How a folder goes, once checked: a test or a system without a trash may say Delete.
enum class Disposal { TrashElseDelete, Delete };

// Takes `chosen` (rows of listIncompleteBackups) out of `backupFolder`.
TidyResult tidyIncompleteBackups(const std::filesystem::path& backupFolder,
                                 const std::vector<IncompleteBackup>& chosen,
                                 Disposal disposal = Disposal::TrashElseDelete);

// The summary the window shows afterwards.
std::string tidySummary(const TidyResult& result);
