// korvane history and korvane diff on a folder three backups made: the first set, then one
// whose section 6 differs at its third line, then the same again.
#include "cli/ExitStatus.h"
#include "cli/HistoryCommands.h"
#include "protocol/FullBackup.h"
#include "store/History.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Runs a full backup against a scripted controller. A three-character "#nR" request gets back a
// bracketed, CR-separated section: section 6 holds the given text, any other section holds
// "section n". Every other message gets an empty reply.
Outcome backup(const fs::path& folder, const std::string& section6) {
    ScriptedLine line;
    line.controller = [&](const std::string& sent) {
        if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R')
            return "[\r" + (sent[1] == '6' ? section6 : std::string("section ") + sent[1]) +
                   "\r]\r";
        return std::string();
    };
    RecordingView view;
    view.folder = folder;
    Transfer t{line, view, Timing::production()};
    // The transfer writes into the same folder the view was given.
    t.folder = view.folder;
    return backupFullSet(t);
}

// Moves the write times of 1.KVX through 9.KVX back by the given number of hours.
void age(const fs::path& folder, std::chrono::hours hours) {
    const auto when = fs::file_time_type::clock::now() - hours;
    for (int n = 1; n <= 9; ++n)
        fs::last_write_time(folder / (std::to_string(n) + ".KVX"), when);
}

struct Printed {
    int status;
    Lines out;
    std::string err;
};

// Rewinds, splits the text at each '\n', drops text after the last newline and closes the file, so
// the stream is gone once this returns.
Lines linesOf(std::FILE* file) {
    std::rewind(file);
    Lines lines;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    std::fclose(file);
    return lines;
}

template <typename Run>
Printed printed(Run run) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    REQUIRE(out);
    REQUIRE(err);
    const int status = run(out, err);
    const Lines errLines = linesOf(err);
    return {status, linesOf(out), errLines.empty() ? std::string() : errLines.front()};
}

}  // namespace

TEST_CASE("history names the changed section, diff shows where and says so by its status") {
    TempDir dir;
    // The first set is moved 30 hours back and the second 2 hours back, so each set has its own
    // time before the next backup is made.
    REQUIRE(backup(dir.path(), "a\rb\rc") == Outcome::Success);
    age(dir.path(), std::chrono::hours(30));
    const std::string first = history::stamp(*history::sectionSetTime(dir.path()));
    REQUIRE(backup(dir.path(), "a\rb\rd") == Outcome::Success);
    age(dir.path(), std::chrono::hours(2));
    const std::string secondTime = history::shownTime(*history::sectionSetTime(dir.path()));
    REQUIRE(backup(dir.path(), "a\rb\rd") == Outcome::Success);

    const Printed list =
        printed([&](std::FILE* out, std::FILE*) { return listHistory(dir.path(), out); });
    CHECK(list.status == kExitSuccess);
    // Turns a stamp such as "2026-03-02 101500" into "2026-03-02 10:15:00".
    const std::string firstTime = first.substr(0, 10) + " " + first.substr(11, 2) + ":" +
                                  first.substr(13, 2) + ":" + first.substr(15, 2);
    // The current set comes first and is named by the second set's time, since the third backup
    // equals the second.
    CHECK(list.out == Lines{"current            " + secondTime + "  section 6 changed",
                            first + "  " + firstTime + "  first"});

    // The first version against the current set, then against itself.
    const Printed diff = printed([&](std::FILE* out, std::FILE* err) {
        return diffVersionsCommand(dir.path(), {first}, out, err);
    });
    CHECK(diff.status == kExitFailed);
    // Nine section lines, two more lines for the one section that differs, and a closing line make
    // 12; section 6 is at index 5, after sections 1 to 5.
    REQUIRE(diff.out.size() == 12);
    CHECK(diff.out[5] == "Section 6: differs at line 3");
    CHECK(diff.out[6] == "  " + first + ": c");
    CHECK(diff.out[7] == "  current:           d");
    CHECK(diff.out[0] == "Section 1: identical");
    CHECK(diff.out[10] == "Section 9: identical");
    CHECK(diff.out[11] == "Versions differ in 1 section");

    const Printed same = printed([&](std::FILE* out, std::FILE* err) {
        // A version compared with itself gives status success.
        return diffVersionsCommand(dir.path(), {first, first}, out, err);
    });
    CHECK(same.status == kExitSuccess);
    CHECK(same.out.back() == "Versions identical");

    // No such version: nothing compared, status 2.
    const Printed none = printed([&](std::FILE* out, std::FILE* err) {
        // A version not in the folder makes the command stop before any comparison.
        return diffVersionsCommand(dir.path(), {"2020-01-01 000000"}, out, err);
    });
    CHECK(none.status == kExitUsage);
    CHECK(none.out.empty());
    CHECK(none.err == "korvane: no version 2020-01-01 000000 in " + dir.path().string());
}

TEST_CASE("history in a folder without a backup says so") {
    // An empty folder is not an error: the status is success.
    TempDir dir;
    const Printed list =
        printed([&](std::FILE* out, std::FILE*) { return listHistory(dir.path(), out); });
    CHECK(list.status == kExitSuccess);
    CHECK(list.out == Lines{"No backup in " + dir.path().string()});
}
