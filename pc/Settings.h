#pragma once

#include <filesystem>
#include <string>

// Where config.ini lives, and the values the program reads from it besides the port.
// Thread: any.

// The folder the running program lives in (/proc/self/exe on Linux, GetModuleFileNameW on
// Windows); empty where the system does not say.
std::filesystem::path programFolder();

// KORVANE_CONFIG when set (tests, several installations side by side); else config.ini in
// the program's folder when that folder (or the file) can be written and is no system
// program folder (a portable copy, on a USB stick say); else the user's own folder:
// $XDG_CONFIG_HOME/korvane/config.ini, or ~/.config/korvane/config.ini without it (an
// installed build on Linux), and %APPDATA%\Korvane\config.ini on Windows (a copy installed
// under Program Files, which a user cannot write). The user folder is created when missing.
std::filesystem::path defaultConfigPath();

// True for the folders an installed program lives in on Linux and other POSIX systems
// (/usr and everything below it, /bin, /sbin, /lib and its kin), where root could write but
// no settings file belongs. Symbolic links are followed (/bin is /usr/bin on many systems).
// Always false on Windows.
bool isSystemProgramFolder(const std::filesystem::path& folder);

// The operator-panel codes shown in the instruction panels. They are the controller's, not
// ours, so they live in config.ini (keys FullModeCode and RecipeModeCode of [Settings]) with
// the factory values as defaults. Nothing writes them.
std::string fullModeAccessCode(const std::filesystem::path& configPath);
std::string recipeModeAccessCode(const std::filesystem::path& configPath);

// How many earlier versions a backup keeps in its folder's History (key HistoryKeep of
// [Settings]). Absent, 0, or anything but a plain number: all are kept.
int historyKeep(const std::filesystem::path& configPath);

// The backup folder last used (key BackupFolder of [Settings], the path as UTF-8), so the
// window can start where the technician last worked. Only an absolute path shorter than an
// INI value may be (kIniValueLimit) comes back: a longer one would come back cut, naming some
// other folder. Empty when none is remembered. Whether the folder is still there is the
// caller's to check.
std::filesystem::path rememberedBackupFolder(const std::filesystem::path& configPath);
// Remembers `folder`; one that could not be read back whole (too long, a line break in it, not
// absolute) clears the key instead. Writes nothing when the file already holds that value.
void rememberBackupFolder(const std::filesystem::path& configPath,
                          const std::filesystem::path& folder);

// A Full restore sent a first byte and has not ended well since (key RestoreUnfinished of
// [Settings], "1" while so): the controller may be waiting for the rest of a section, and its
// memory holds part of one set and part of another. It outlives the program (closed during the
// restore, killed, a lost power), so the next start still says so; only a restore that ends
// well clears it.
bool restoreUnfinished(const std::filesystem::path& configPath);
// Writes nothing when the file already says so.
void rememberRestoreUnfinished(const std::filesystem::path& configPath, bool unfinished);
