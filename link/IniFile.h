#pragma once

#include <filesystem>
#include <string>

// Reading and writing one value of an INI file, the way the settings file has always been
// handled: section and key names match without regard to case, blanks around a value are
// dropped, a missing file, section or key gives empty text, and a value comes back cut to
// its first 149 characters. A write creates the file and the section as needed, replaces
// the key's value or adds the line, and leaves every other line of the file untouched.
// Neither function reports a failure; both are plain file I/O on the calling thread.

inline constexpr std::size_t kIniValueLimit = 149;

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::filesystem::path& file);

void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::filesystem::path& file);
