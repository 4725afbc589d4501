#pragma once

#include "store/History.h"

#include <string>
#include <vector>

// Two sets of a backup folder compared with each other, as a comparison with the controller
// shows its results: one line per section ("Section 6: differs at line 3" followed by what
// each side holds there, "Section 2: identical", "Section 4: no file in 2026-03-02 101500"),
// or one for a recipe file, then a summary. No line, no view: files only.
struct VersionDiff {
    std::vector<std::string> lines;
    std::string summary;  // "Versions identical", "Versions differ in 2 sections"
    int differing = 0;
    bool readable = true;  // false: a file could not be read (its line says which)
};

// `older` against `newer`; both sets of one kind (sections or recipes).
VersionDiff diffVersions(const history::Version& older, const history::Version& newer);
