/*
 * Compares two sets of a backup folder file by file: a recipe set as its one file, a section set
 * as its files 1 to 9 in turn. Each file is read within the backup size limit, sorted into
 * missing, read or unreadable, and two read files are compared line by line. Each file adds its
 * result lines to one VersionDiff, whose count of differing files then picks the summary.
 */
#include "store/VersionDiff.h"

#include "report/CompareLines.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/FileNames.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr int kSections = 9;

enum class Side { Missing, Read, Unreadable };

// A link or anything other than an ordinary file counts as Missing, since symlink_status never
// follows it; a file that readBounded cannot read whole, within the size limit, is Unreadable.
Side readSide(const fs::path& file, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return Side::Missing;
    return readBounded(file, bytes, texts::kMaxBackupBytes) == FileRead::Read ? Side::Read
                                                                              : Side::Unreadable;
}

// Only a trailing "\r\n" pair is stripped; a line ending in a lone "\n" keeps it.
std::string withoutLineEnd(std::string line) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.resize(line.size() - 2);
    return line;
}

// The offset in `a` of the first differing character; when `a` is a prefix of `b` it is a.size().
std::size_t firstUnequal(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

// What each side holds at the first line where they differ, labelled with the set's name.
std::vector<std::string> sideLines(const history::Version& older, const history::Version& newer,
                                   const std::optional<std::string>& a,
                                   const std::optional<std::string>& b) {
    // Labels are padded so both values start in one column: names "current" (7) and "2026-03-02
    // 101500" (17) give width 18 and labels of 21 characters.
    const std::size_t width = std::max(older.name.size(), newer.name.size()) + 1;
    const std::optional<std::string> sa = a ? std::optional(withoutLineEnd(*a)) : std::nullopt;
    const std::optional<std::string> sb = b ? std::optional(withoutLineEnd(*b)) : std::nullopt;
    // With one side missing there is nothing to line up, so both are shown from their start.
    const std::size_t focus = sa && sb ? firstUnequal(*sa, *sb) : 0;
    auto line = [&](const std::string& name, const std::optional<std::string>& item) {
        std::string label = "  " + name + ":";
        label.resize(width + 3, ' ');
        return label + (item ? shownLine(*item, focus) : std::string(texts::kNoLine));
    };
    return {line(older.name, sa), line(newer.name, sb)};
}

// One file of each set, line by line; the result line starts with `what` ("Section 6").
void diffFiles(VersionDiff& diff, const std::string& what, const history::Version& older,
               const fs::path& a, const history::Version& newer, const fs::path& b) {
    std::string bytesA, bytesB;
    const Side sideA = readSide(a, bytesA);
    const Side sideB = readSide(b, bytesB);
    // An unreadable file ends this file's comparison; when both are unreadable only `a` is named.
    if (sideA == Side::Unreadable || sideB == Side::Unreadable) {
        diff.lines.push_back(what + ": " +
                             texts::cannotReadFile(sideA == Side::Unreadable ? a : b));
        diff.readable = false;
        return;
    }
    // Two missing files are reported but not counted as differing.
    if (sideA == Side::Missing && sideB == Side::Missing) {
        diff.lines.push_back(what + ": no file in either");
        return;
    }
    if (sideA == Side::Missing || sideB == Side::Missing) {
        diff.lines.push_back(what + ": no file in " +
                             (sideA == Side::Missing ? older.name : newer.name));
        ++diff.differing;
        return;
    }
    // The older set's lines are the reference the newer set's lines are fed against, so `backup`
    // is the older side and `controller` the newer.
    ItemComparer comparer(restoredLines(bytesA));
    for (const std::string& line : restoredLines(bytesB))
        comparer.take(line);
    const auto found = comparer.difference();
    if (!found) {
        diff.lines.push_back(what + ": " + std::string(texts::kIdentical));
        return;
    }
    diff.lines.push_back(what + ": " + texts::differsAtLine(found->position));
    for (std::string& line : sideLines(older, newer, found->backup, found->controller))
        diff.lines.push_back(std::move(line));
    ++diff.differing;
}

}  // namespace

VersionDiff diffVersions(const history::Version& older, const history::Version& newer) {
    VersionDiff diff;
    if (older.recipes) {
        diffFiles(diff, "Recipes", older, older.path, newer, newer.path);
    } else {
        // The loop stops at the first unreadable section, so later sections get no line.
        for (int n = 1; n <= kSections && diff.readable; ++n)
            diffFiles(diff, "Section " + std::to_string(n), older, sectionFilePath(older.path, n),
                      newer, sectionFilePath(newer.path, n));
    }
    // A recipe set has one file, so its count is always worded as " file".
    if (!diff.readable)
        diff.summary = "Versions could not be compared";
    else if (diff.differing == 0)
        diff.summary = "Versions identical";
    else
        diff.summary = "Versions differ in " + std::to_string(diff.differing) +
                       (older.recipes         ? " file"
                        : diff.differing == 1 ? " section"
                                              : " sections");
    return diff;
}
