#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where help.txt is looked for: the program's folder, then the installed data folder
// (<prefix>/share/korvane, found relative to the program so a moved installation works).
std::vector<std::filesystem::path> defaultHelpFiles(const std::filesystem::path& programFolder);

// The first candidate that is an ordinary file (a folder of that name, or on Windows a file
// marked hidden or system, does not count).
std::optional<std::filesystem::path> findHelpFile(
    const std::vector<std::filesystem::path>& candidates);

// The whole file as UTF-8 text, its lines broken by "\n" alone (CR LF and a lone CR become
// "\n"); empty when it cannot be opened or read.
std::string readHelpText(const std::filesystem::path& file);
