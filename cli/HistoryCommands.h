#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// `korvane history` and `korvane diff`: the versions a backup folder keeps, and two of them
// compared. Files only: no port is opened.

// One line per set, newest first, section sets before recipe files: its name (what diff
// takes), its time and what changed from the set before it. Exit status 0.
int listHistory(const std::filesystem::path& folder, std::FILE* out);

// `versions` holds one name (compared with the current set of its kind) or two (the first as
// the older). The lines of a comparison, then its summary. Exit status 0 identical,
// 1 different, 2 no such version (or a file that cannot be read).
int diffVersionsCommand(const std::filesystem::path& folder,
                        const std::vector<std::string>& versions, std::FILE* out, std::FILE* err);
