#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Reading and writing one value of an INI file, the way the settings file has always been
// handled: section and key names match without regard to case, blanks around a value are
// dropped, a missing file, section or key gives empty text, and a value comes back cut to
// its first 149 characters. A write creates the file and the section as needed, replaces
// the key's value or adds the line, and leaves every other line of the file untouched.
// Both are plain file I/O on the calling thread.
//
// Only an ordinary file of at most 1 MB is read (a settings file holds a few lines; a device,
// a FIFO or a huge file would block or fill memory): anything else gives empty text and an
// error. A write goes to a temporary file in the same folder, which then replaces the file in
// one rename (MoveFileExW on Windows), so a full disk or a crash never leaves it cut; the
// file's permissions stay, and a symbolic link is written through to its target. A write
// refuses a file that could not be read, rather than replace what it cannot see.
//
// Errors say what went wrong: "cannot read PATH: permission denied", "cannot read PATH: not an
// ordinary file", "cannot write PATH: no space left on device". They go to `error` when one
// is given, else to the link's log (standard error).

inline constexpr std::size_t kIniValueLimit = 149;
inline constexpr std::uintmax_t kIniFileLimit = 1024 * 1024;

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::filesystem::path& file, std::string* error = nullptr);

// True when the value is in the file.
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::filesystem::path& file, std::string* error = nullptr);
