#pragma once

#include <filesystem>
#include <string>

// The file operations that keep a file whole (a backup, config.ini): flushing a file and its
// folder to the disk, moving a file over another in one step, and the names of what a failed
// run keeps.
// Thread: any; every call works on the file system directly and may take as long as the
// disk needs (a flush waits for it).

// Flushes the file's data to the disk (fsync; FlushFileBuffers on Windows). False when the
// file cannot be opened or the system reports a failure.
bool syncFile(const std::filesystem::path& file);

// Flushes the folder's entries (a rename lives in the folder) where the system can do so.
// Windows has no such call and writes renames through (see replaceFile), so it is true there.
bool syncFolder(const std::filesystem::path& folder);

// Moves `from` to `to`, replacing a file already at `to` in one step: whoever looks sees the
// old file or the new one, never a mix or none. Both must be in the same folder.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A short text that no other run, in this process or another, gets: the process id, the
// time and a count, in hex. Part of the names of a run's temporary files, so two runs in one
// folder never share one.
std::string uniqueTag();

// The local time as "YYYY-MM-DD HHMMSS", for the names of what a failed run keeps.
std::string fileTimestamp();

// `folder` / (`stem` + `extension`), or with " (2)", " (3)" … after the stem when that name
// is taken, so what an earlier run kept is never overwritten.
std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& stem,
                               const std::string& extension = {});
