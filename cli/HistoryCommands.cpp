/*
 * Lists the versions a backup folder keeps and compares two of them, writing to the given streams
 * and returning an exit status. listHistory prints each version on one row. diffVersionsCommand
 * looks up each name with history::findVersion, prints the lines and summary of diffVersions, and
 * turns the outcome into a status.
 */
#include "cli/HistoryCommands.h"

#include "cli/ExitStatus.h"
#include "store/History.h"
#include "store/VersionDiff.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace {

void print(std::FILE* out, const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
}

}  // namespace

int listHistory(const fs::path& folder, std::FILE* out) {
    const std::vector<history::Version> sets = history::versions(folder);
    if (sets.empty()) {
        print(out, "No backup in " + folder.string());
        return kExitSuccess;
    }
    // Every name is padded to the longest one so the time and change columns line up. For example,
    // names "a" and "abc" give a width of 3, so "a" prints as "a  " before the two-space gap.
    std::size_t width = 0;
    for (const auto& set : sets)
        width = std::max(width, set.name.size());
    for (const auto& set : sets) {
        std::string name = set.name;
        name.resize(width, ' ');
        print(out, name + "  " + history::shownTime(set.time) + "  " + set.change);
    }
    std::fflush(out);
    return kExitSuccess;
}

int diffVersionsCommand(const fs::path& folder, const std::vector<std::string>& names,
                        std::FILE* out, std::FILE* err) {
    // Each failed lookup writes one "korvane: " line to err and ends the command with kExitUsage.
    auto complain = [&](const std::string& text) {
        std::fprintf(err, "korvane: %s\n", text.c_str());
        return kExitUsage;
    };
    // The first name is the older side; at() requires names to hold at least one entry.
    const std::optional<history::Version> older = history::findVersion(folder, names.at(0));
    if (!older)
        return complain("no version " + names[0] + " in " + folder.string());
    std::optional<history::Version> newer;
    if (names.size() > 1) {
        newer = history::findVersion(folder, names[1]);
        if (!newer)
            return complain("no version " + names[1] + " in " + folder.string());
    } else {
        // With a single name, the newer side is the current set of the older one's kind:
        // kCurrentRecipesName for a recipe file, kCurrentName for a section set.
        newer = history::findVersion(
            folder, older->recipes ? history::kCurrentRecipesName : history::kCurrentName);
        if (!newer)
            return complain(std::string("no current ") +
                            (older->recipes ? "Recipes.KVX" : "backup set") + " in " +
                            folder.string());
    }
    if (older->recipes != newer->recipes)
        return complain("a recipe file compares only with a recipe file");

    const VersionDiff diff = diffVersions(*older, *newer);
    for (const std::string& line : diff.lines)
        print(out, line);
    print(out, diff.summary);
    std::fflush(out);
    // An unreadable version gives kExitUsage even though its lines were already printed.
    // Otherwise, zero differing entries means success and any difference gives kExitFailed.
    if (!diff.readable)
        return kExitUsage;
    return diff.differing == 0 ? kExitSuccess : kExitFailed;
}
