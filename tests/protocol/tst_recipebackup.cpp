/*
 * Tests how recipes are read from the controller and saved to Recipes.KVX, and what is left behind
 * when a run fails, is stopped or is declined. Each test builds a RecipeRun, fills its scripted
 * controller's recipes, and sometimes wraps the line's controller to stop the run or swap files
 * partway through. It then calls the backup and checks four things: the bytes sent, the timed
 * events on the line, the statuses and dots shown, and the folder's exact contents. The helpers
 * below build the expected file lines and the expected text at the end of the final status.
 */
#include "protocol/PortLine.h"
#include "tests/protocol/KeptFiles.h"
#include "tests/protocol/RecipeController.h"
#include "tests/protocol/RecipeRun.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/ScriptedLine.h"

#include "port/SerialLink.h"
#include "protocol/RecipeBackup.h"
#include "report/Texts.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Recipes = std::vector<std::vector<std::string>>;
using Op = ScriptedLine::Op;
using keptfiles::Entries;

namespace {

// Builds one expected file line: the recipe number, then each value after a TAB, ending in CR LF.
// For example, tabbed(2, {"v1", "v2"}) gives "2\tv1\tv2\r\n", and an empty list gives "2\r\n".
std::string tabbed(int recipe, const std::vector<std::string>& values) {
    std::string line = std::to_string(recipe);
    for (const auto& v : values)
        line += "\t" + v;
    return line + "\r\n";
}

// Gives count values "v1" to "v<count>"; a count of 0 or less gives none. Recipes(5, numbered(9))
// is five recipes of nine values each.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> values;
    for (int i = 1; i <= count; ++i)
        values.push_back("v" + std::to_string(i));
    return values;
}

// The name of every file a failed or stopped run keeps starts with this; incomplete() finds them
// by it.
const std::string kIncompletePrefix = "Recipes incomplete ";
// The explicit length makes the string run past the embedded NUL, so the bytes after it are part
// of the old file too.
const std::string kOldFile = std::string("1\told\r\n2\t\xFF\0\r\n", 12);

// What the final status adds: where recipes 1 to `last` were kept (none when last is 0),
// and what became of Recipes.KVX.
std::string keptNote(int last, const fs::path& kept, bool previous) {
    // For example, last 0 gives only the Recipes.KVX part, last 1 gives "recipe 1 is in <path>; ",
    // and last 3 gives "recipes 1 to 3 are in <path>; ". The final part depends only on whether a
    // Recipes.KVX was there before.
    std::string note;
    if (last == 1)
        note = "recipe 1 is in " + kept.string() + "; ";
    else if (last > 1)
        note = "recipes 1 to " + std::to_string(last) + " are in " + kept.string() + "; ";
    return note + (previous ? "Recipes.KVX is unchanged" : "no recipe file was written");
}

// The files where failed runs kept their recipes.
std::vector<fs::path> incomplete(const RecipeRun& run) {
    // Lists the files in the run's folder whose names start with the incomplete prefix.
    return keptfiles::startingWith(run.dir.path(), kIncompletePrefix);
}

}  // namespace

TEST_CASE("Recipe backup: the number typed into the recipe panel") {
    using R = RecipeNumberCheck::Result;
    struct Row {
        std::string name;
        std::string text;
        R result;
        int value;
        std::string message;
    };
    const std::string invalid(texts::kInvalidRecipeNumber);
    const std::string range(texts::kRecipeRange);
    // The rows show the order of the checks. Text that is not a number, or does not fit a signed
    // 16-bit value, is Invalid before any range check: 32767 fits and is OutOfRange, while 32768
    // is Invalid. Halves round to even, so 12.5 gives 12 and 13.5 gives 14, and 199.5 rounds to
    // 200 and lands out of range.
    const std::vector<Row> rows = {
        {"1", "1", R::Ok, 1, ""},
        {"199", "199", R::Ok, 199, ""},
        {"0", "0", R::OutOfRange, 0, range},
        {"200", "200", R::OutOfRange, 200, range},
        {"-5", "-5", R::OutOfRange, -5, range},
        {"16-bit top is a number but out of range", "32767", R::OutOfRange, 32767, range},
        {"abc", "abc", R::Invalid, 0, invalid},
        {"empty", "", R::Invalid, 0, invalid},
        {"blanks only", "   ", R::Invalid, 0, invalid},
        {"99999 too large for 16 bits", "99999", R::Invalid, 0, invalid},
        {"32768 too large for 16 bits", "32768", R::Invalid, 0, invalid},
        {"-32769 too small for 16 bits", "-32769", R::Invalid, 0, invalid},
        {"blanks around", " 12 ", R::Ok, 12, ""},
        {"12.5 to even 12", "12.5", R::Ok, 12, ""},
        {"13.5 to even 14", "13.5", R::Ok, 14, ""},
        {"199.5 rounds out of range", "199.5", R::OutOfRange, 200, range},
        {"0.5 rounds to 0", "0.5", R::OutOfRange, 0, range},
        {"digits then letters", "12a", R::Invalid, 0, invalid},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            const RecipeNumberCheck check = checkRecipeNumber(row.text);
            CHECK(check.result == row.result);
            // Invalid rows carry no number worth checking, so only their message is compared.
            if (row.result != R::Invalid)
                CHECK(check.value == row.value);
            CHECK(std::string(check.message()) == row.message);
        }
    }
}

// Every parameter is one exchange: clear, the command and its CR in one write, drain, the
// 500 ms pause (measured from the end of the drain), one read.
TEST_CASE("Recipe backup: the bytes and waits of each exchange") {
    RecipeRun run;
    // Recipe 1 has two values and recipe 2 has none. Recipe 1 takes three asks, because the ask
    // past its last value ends it, and recipe 2 takes one. That makes the four commands and 4 × 5
    // events checked below.
    run.controller.recipes = {{"10", "20"}, {}};
    CHECK(run.backup(2) == Outcome::Success);

    CHECK(Bytes(run.line.sent()) == Bytes("#R 1 1\r#R 1 2\r#R 1 3\r#R 2 1\r"));
    const auto& events = run.line.events();
    REQUIRE(events.size() == std::size_t(4 * 5));
    for (std::size_t i = 0; i < events.size(); i += 5) {
        CAPTURE(i);
        CHECK(events[i].op == Op::Clear);
        CHECK(events[i + 1].op == Op::Send);
        CHECK(events[i + 2].op == Op::Drain);
        CHECK(events[i + 3].op == Op::Delay);
        CHECK(events[i + 3].ms == 500);
        CHECK(events[i + 4].op == Op::Read);
        // The pause starts once the command has gone out, and the read only after it.
        const auto commandTime =
            ScriptedLine::Us(events[i + 1].bytes.size()) * ScriptedLine::kCharUs;
        CHECK(events[i + 3].at == events[i + 1].at + commandTime);
        // Times are in microseconds, so the 500 ms pause is 500'000.
        CHECK(events[i + 4].at == events[i + 3].at + 500'000);
    }
    // There is an empty status first, then one per recipe, then the completion text. The dots go
    // on for the reading and off at the end.
    CHECK(run.view.statuses ==
          std::vector<std::string>{"", "Recipe 1", "Recipe 2", "Backup complete"});
    CHECK(run.view.dots == std::vector<bool>{true, false});
    CHECK(run.view.endedWell());
    // Recipes.KVX and nothing else: no temporary file left.
    CHECK(keptfiles::entries(run.dir.path()) == Entries{{"Recipes.KVX", "1\t10\t20\r\n2\r\n"}});
}

TEST_CASE("Recipe backup: the file's layout") {
    struct Row {
        std::string name;
        Recipes recipes;
        int maxRecipe;
        std::string file;
        int commands;
    };
    const std::vector<std::string> fifty = numbered(50);
    std::string all;
    // 199 recipes with no values give just their numbers, one ask each, so there are 199 commands.
    for (int r = 1; r <= 199; ++r)
        all += std::to_string(r) + "\r\n";
    // The commands column counts the reads. In the first row, recipe 1 takes 2 values plus its
    // ending ask (3) and recipe 2 takes 1 plus its ending ask (2), which makes 5. With fifty
    // values, the fiftieth ends the recipe without a 51st ask.
    const std::vector<Row> rows = {
        {"values TAB-separated, lines CR LF",
         {{"10", "abc"}, {"7"}},
         2,
         "1\t10\tabc\r\n2\t7\r\n",
         5},
        {"?12 at parameter 1 gives the number alone", Recipes{{}}, 1, "1\r\n", 1},
        {"empty replies are values", {{"", "5", ""}}, 1, "1\t\t5\t\r\n", 4},
        {"bytes kept as sent",
         {{std::string("\xB0"
                       "C"),
           std::string("a\0b", 3), " x "}},
         1,
         std::string("1\t\xB0"
                     "C\ta\0b\t x \r\n",
                     14),
         4},
        {"whole lines compared: ?10x, ?123 and ?12 with a blank are values",
         {{"?10x", "?123", "?12 "}},
         1,
         "1\t?10x\t?123\t?12 \r\n",
         4},
        {"only up to the maximum recipe", {{"1"}, {"2"}, {"3"}}, 2, "1\t1\r\n2\t2\r\n", 4},
        {"50 values: 50 TABs, parameter 51 never asked", Recipes{fifty}, 1, tabbed(1, fifty), 50},
        {"199 recipes", Recipes(199), 199, all, 199},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            run.controller.recipes = row.recipes;
            CHECK(run.backup(row.maxRecipe) == Outcome::Success);
            CHECK(Bytes(bytefiles::read(run.file())) == Bytes(row.file));
            // Only the recipes up to maxRecipe are asked for, and nothing beyond a recipe's end.
            CHECK(int(run.controller.reads.size()) == row.commands);
            CHECK(run.view.lastStatus() == std::string(texts::kBackupComplete));
            CHECK_FILE_CLOSED(run.file());
            CHECK(keptfiles::entries(run.dir.path()) == Entries{{"Recipes.KVX", row.file}});
        }
    }
}

// A refused or unanswered parameter: the dots stop, the text names recipe and parameter and
// what the controller said (shown escaped), nothing more is asked. Recipes.KVX stays as it was (or
// is not written), and the recipes completed before are kept, exactly their lines, in a file of
// their own; none when the first recipe failed.
TEST_CASE("Recipe backup: a refused or unanswered parameter") {
    struct Row {
        std::string name;
        int recipe;
        int parameter;
        std::string reply;
        std::string kept;  // empty: no incomplete file
        std::string said;  // behind the specified text
    };
    // This is what a failure in recipe 3 keeps: recipes 1 and 2 in full, nine values each.
    const std::string firstTwo = tabbed(1, numbered(9)) + tabbed(2, numbered(9));
    const std::string refused = "the Korvane answered \"?10\"";
    const std::string silence = "no response from the Korvane";
    const std::vector<Row> rows = {
        {"?10 at recipe 3 parameter 7", 3, 7, "?10\r", firstTwo, refused},
        {"silence at recipe 3 parameter 7", 3, 7, "", firstTwo, silence},
        {"?10 without its CR", 3, 7, "?10", firstTwo, refused + " without a line end"},
        {"a value without its CR", 3, 7, "42", firstTwo,
         "the Korvane answered \"42\" without a line end"},
        {"?10 at recipe 2 parameter 1", 2, 1, "?10\r", tabbed(1, numbered(9)), refused},
        {"?10 at recipe 1 parameter 1", 1, 1, "?10\r", "", refused},
        {"silence at recipe 1 parameter 4", 1, 4, "", "", silence},
        {"a cut answer with a control byte", 1, 4, "?\x01", "",
         "the Korvane answered \"?\\x01\" without a line end"},
    };

    for (const Row& row : rows) {
        // Each row runs with and without an earlier Recipes.KVX, to show the old file is left byte
        // for byte and the note changes.
        for (const bool previous : {false, true}) {
            SUBCASE((row.name + (previous ? ", Recipes.KVX there" : "")).c_str()) {
                RecipeRun run;
                if (previous)
                    REQUIRE(run.writeFile(kOldFile));
                run.controller.recipes = Recipes(5, numbered(9));
                // At this recipe and parameter the scripted controller gives failReply in place of
                // the value.
                run.controller.failRead = {row.recipe, row.parameter};
                run.controller.failReply = row.reply;
                CHECK(run.backup(5) == Outcome::Failed);

                REQUIRE_FALSE(run.view.dots.empty());
                CHECK(run.view.dots.back() == false);
                CHECK_FALSE(run.view.endedWell());
                REQUIRE_FALSE(run.controller.reads.empty());
                // The failing read is the last one, so nothing is asked after it.
                CHECK(run.controller.reads.back() == std::make_pair(row.recipe, row.parameter));

                // The full status is this text, then " - ", then the note about what was kept.
                const std::string text = "Error - recipe " + std::to_string(row.recipe) +
                                         " parameter " + std::to_string(row.parameter) +
                                         " - Backup cancelled - " + row.said;
                const auto kept = incomplete(run);
                Entries expected;
                if (previous)
                    expected.emplace_back("Recipes.KVX", kOldFile);
                // A failure inside recipe 1 has no complete recipe to keep, so no incomplete file
                // exists and the note starts from 0.
                if (row.kept.empty()) {
                    CHECK(kept.empty());
                    CHECK(run.view.lastStatus() == text + " - " + keptNote(0, {}, previous));
                } else {
                    REQUIRE(kept.size() == 1);
                    const std::string name = kept[0].filename().string();
                    CHECK(keptfiles::isStamped(name, kIncompletePrefix, ".KVX"));
                    // row.recipe - 1 is the last complete recipe. For example, a failure at recipe
                    // 3 gives "recipes 1 to 2 are in <kept file>; ".
                    CHECK(run.view.lastStatus() ==
                          text + " - " + keptNote(row.recipe - 1, kept[0], previous));
                    expected.emplace_back(name, row.kept);
                    CHECK_FILE_CLOSED(kept[0]);
                }
                // Both sides are sorted because the order of the names in the folder is not fixed.
                CHECK(keptfiles::entries(run.dir.path()) == keptfiles::sorted(expected));
            }
        }
    }
}

TEST_CASE("Recipe backup: the overwrite question") {
    struct Row {
        std::string name;
        bool existing;
        bool answerOk;
    };
    const std::vector<Row> rows = {
        {"no file: no question", false, true},
        {"file, OK: overwritten", true, true},
        {"file, Cancel: untouched", true, false},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            const std::string old = "1\tkeep\r\n2\t\xFF\r\n";
            if (row.existing)
                REQUIRE(bytefiles::write(run.file(), old));
            // The view's answer to the overwrite question comes from this flag.
            run.view.answerOk = row.answerOk;
            run.controller.recipes = {{"new"}};

            const Outcome outcome = backupRecipes(run.t, 1);
            // Only the recipes asked for are read.
            for (const auto& [recipe, parameter] : run.controller.reads)
                CHECK(recipe == 1);
            if (!row.existing) {
                CHECK(run.view.questions.empty());
            } else {
                CHECK(run.view.questions ==
                      std::vector<std::string>{"Backup file already exists.\rPress OK to "
                                               "overwrite this file or Cancel to select another "
                                               "directory"});
            }
            if (row.answerOk) {
                CHECK(outcome == Outcome::Success);
                Entries expected{{"Recipes.KVX", "1\tnew\r\n"}};
                // After an OK the old file is not lost. It sits whole in a History folder, under a
                // name starting "Recipes ".
                if (row.existing) {
                    // The file it replaced is kept, whole, as a version of its own.
                    expected.emplace_back("History", keptfiles::kFolderMark);
                    const auto kept = keptfiles::startingWith(run.dir.path() / "History", "");
                    REQUIRE(kept.size() == 1);
                    CHECK(kept[0].filename().string().rfind("Recipes ", 0) == 0);
                    CHECK(bytefiles::read(kept[0]) == old);
                }
                CHECK(keptfiles::entries(run.dir.path()) == keptfiles::sorted(expected));
            } else {
                // After a Cancel the run ends as Declined, before anything is sent, shown or
                // written.
                CHECK(outcome == Outcome::Declined);
                CHECK(keptfiles::entries(run.dir.path()) == Entries{{"Recipes.KVX", old}});
                CHECK(run.line.sent().empty());
                CHECK(run.view.statuses.empty());
                CHECK(run.view.dots.empty());
            }
        }
    }
}

TEST_CASE("Recipe backup: a folder that cannot take the file") {
    RecipeRun run;
    // The folder does not exist, so the run refuses before sending anything and creates nothing.
    run.t.folder = run.t.folder / "no such folder";
    run.controller.recipes = {{"1"}};
    CHECK(run.backup(1) == Outcome::NotStarted);
    CHECK(run.view.lastStatus() == std::string(texts::kInvalidDirectory));
    CHECK_FALSE(run.view.endedWell());
    CHECK(run.line.sent().empty());
    CHECK(run.view.dots.empty());
    CHECK(keptfiles::entries(run.dir.path()).empty());
}

// A Recipes.KVX that can never be replaced (a folder has the name) is refused before the
// controller hears anything, as when the file could not be created: not found out only once
// every recipe has been read, which can take an hour for 199 recipes.
TEST_CASE("Recipe backup: a Recipes.KVX that cannot be replaced is refused at once") {
    RecipeRun run;
    // The file inside keeps the folder that has the file's name from being empty.
    REQUIRE(fs::create_directory(run.file()));
    REQUIRE(bytefiles::write(run.file() / "inside.txt", "x"));
    run.controller.recipes = Recipes(3, numbered(2));
    CHECK(backupRecipes(run.t, 3) == Outcome::NotStarted);
    CHECK(run.view.lastStatus() == std::string(texts::kInvalidDirectory));
    CHECK_FALSE(run.view.endedWell());
    CHECK(run.line.sent().empty());
    CHECK(run.view.dots.empty());
    // kFolderMark stands for a folder among the entries, so the folder is all that remains.
    CHECK(keptfiles::entries(run.dir.path()) == Entries{{"Recipes.KVX", keptfiles::kFolderMark}});
}

// The file being received is swapped for a folder while recipe 1 is read: its line reaches
// the first opening, the reopening for appending fails, and the run stops there.
TEST_CASE("Recipe backup: a file that cannot be reopened" *
          doctest::description("removes the file while the run holds it open, which Windows "
                               "refuses") *
          doctest::skip(corechecks::kOnWindows)) {
    RecipeRun run;
    REQUIRE(run.writeFile(kOldFile));
    run.controller.recipes = Recipes(3, numbered(2));
    fs::path file;
    run.line.controller = [&run, &file](const std::string& l) {
        // "#R 1 3" is the ending ask for recipe 1, which has two values. By then recipe 1's line
        // is in the temporary file, which is swapped here for a folder of the same name.
        if (l == "#R 1 3") {
            file = keptfiles::runTemporary(run.dir.path(), "~korvane-recipes-");
            fs::remove(file);
            fs::create_directory(file);
        }
        return run.controller(l);
    };
    CHECK(run.backup(3) == Outcome::Failed);
    // The failure named in the system's words, before what the run left.
    const std::string last = run.view.lastStatus();
    // The status starts with the write-failure text and the path, then gives the system's words,
    // and ends with the note.
    const std::string cause =
        std::string(texts::kRecipeFileWriteFailed) + " - could not write " + file.string() + " - ";
    CHECK(last.rfind(cause, 0) == 0);
    const std::string note = "; Recipes.KVX is unchanged";
    // This ensures there is some system text between the start and the note.
    REQUIRE(last.size() > cause.size() + note.size());
    CHECK(last.compare(last.size() - note.size(), note.size(), note) == 0);
    CHECK_FALSE(run.view.endedWell());
    REQUIRE_FALSE(run.controller.reads.empty());
    CHECK(run.controller.reads.back() == std::make_pair(1, 3));
    // The earlier Recipes.KVX is untouched, and no incomplete file is kept because the reopening
    // failed.
    CHECK(Bytes(bytefiles::read(run.file())) == Bytes(kOldFile));
    CHECK(incomplete(run).empty());
}

TEST_CASE("Recipe backup: stopped by the user") {
    struct Row {
        std::string name;
        std::string stopAt;  // the read command after which the stop comes
        std::string kept;    // empty: no incomplete file
    };
    const std::vector<Row> rows = {
        {"in recipe 2", "#R 2 2", tabbed(1, numbered(3))},
        {"in recipe 4", "#R 4 1",
         tabbed(1, numbered(3)) + tabbed(2, numbered(3)) + tabbed(3, numbered(3))},
        {"in recipe 1", "#R 1 2", ""},
    };

    for (const Row& row : rows) {
        for (const bool previous : {false, true}) {
            SUBCASE((row.name + (previous ? ", Recipes.KVX there" : "")).c_str()) {
                RecipeRun run;
                if (previous)
                    REQUIRE(run.writeFile(kOldFile));
                run.controller.recipes = Recipes(5, numbered(3));
                run.line.controller = [&run, &row](const std::string& l) {
                    // The stop is set while this command is answered, so that read still completes
                    // and is the last one.
                    if (l == row.stopAt)
                        run.line.stop = true;
                    return run.controller(l);
                };
                CHECK(run.backup(5) == Outcome::Cancelled);

                REQUIRE_FALSE(run.controller.reads.empty());
                const auto [r, p] = run.controller.reads.back();
                // The last read is the command at which the stop came.
                CHECK("#R " + std::to_string(r) + " " + std::to_string(p) == row.stopAt);
                REQUIRE_FALSE(run.view.dots.empty());
                CHECK(run.view.dots.back() == false);

                const auto kept = incomplete(run);
                Entries expected;
                if (previous)
                    expected.emplace_back("Recipes.KVX", kOldFile);
                if (row.kept.empty()) {
                    CHECK(kept.empty());
                    CHECK(run.view.lastStatus() ==
                          "Transfer stopped by user - " + keptNote(0, {}, previous));
                } else {
                    REQUIRE(kept.size() == 1);
                    CHECK(run.view.lastStatus() ==
                          "Transfer stopped by user - " + keptNote(r - 1, kept[0], previous));
                    expected.emplace_back(kept[0].filename().string(), row.kept);
                    CHECK_FILE_CLOSED(kept[0]);
                }
                CHECK(keptfiles::entries(run.dir.path()) == keptfiles::sorted(expected));
            }
        }
    }
}

// What a failed run keeps never overwrites what an earlier one kept, even within the same
// second. Every name the runs could pick in the next few seconds is taken beforehand.
TEST_CASE("Recipe backup: what two failed runs keep never shares a file") {
    RecipeRun run;
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> taken;
    // Names for the seconds from now - 1 to now + 5 are all taken first, so both runs find their
    // plain stamped name in use and must add a " (2)" or " (3)".
    for (int s = -1; s <= 5; ++s) {
        taken.push_back(run.dir.path() / (kIncompletePrefix + keptfiles::stamp(now + s) + ".KVX"));
        REQUIRE(bytefiles::write(taken.back(), "earlier\r\n"));
    }
    run.controller.recipes = Recipes(5, numbered(2));
    // The first run fails in recipe 3 and keeps recipes 1 and 2. The second fails in recipe 2 and
    // keeps recipe 1.
    run.controller.failRead = {3, 1};
    CHECK(run.backup(5) == Outcome::Failed);
    run.controller.failRead = {2, 2};
    CHECK(run.backup(5) == Outcome::Failed);

    std::vector<std::string> added;
    for (const fs::path& file : incomplete(run)) {
        // The files written beforehand must still hold their own bytes.
        if (std::find(taken.begin(), taken.end(), file) != taken.end()) {
            CHECK(Bytes(bytefiles::read(file)) == Bytes("earlier\r\n"));
            continue;
        }
        const std::string name = file.filename().string();
        CHECK(keptfiles::isStamped(name, kIncompletePrefix, ".KVX"));
        CHECK((name.ends_with(" (2).KVX") || name.ends_with(" (3).KVX")));
        added.push_back(bytefiles::read(file));
    }
    // Sorting makes the comparison independent of which run got which suffix.
    std::sort(added.begin(), added.end());
    CHECK(added == std::vector<std::string>{tabbed(1, numbered(2)),
                                            tabbed(1, numbered(2)) + tabbed(2, numbered(2))});
}

// With no port open nothing is asked, created or sent, whatever the folder holds.
TEST_CASE("Recipe backup: with no port open nothing is created or sent") {
    SUBCASE("a real port never opened") {
        RecipeRun run;
        // A real link that was never opened. The old Recipes.KVX must stay, and no overwrite
        // question is asked, because the missing port is reported first.
        REQUIRE(run.writeFile(kOldFile));
        SerialLink link;
        PortLine line(link);
        Transfer t{line, run.view, Timing::production()};
        t.folder = run.view.folder;
        CHECK(backupRecipes(t, 3) == Outcome::NotStarted);
        CHECK(run.view.statuses ==
              std::vector<std::string>{"No Com port open - choose a port in the Com Port menu"});
        CHECK(run.view.questions.empty());
        CHECK(keptfiles::entries(run.dir.path()) == Entries{{"Recipes.KVX", kOldFile}});
    }
    SUBCASE("a line that reports no port") {
        RecipeRun run;
        // The scripted line reports no open port, so nothing is sent, no dots are shown and the
        // folder stays empty.
        run.line.open = false;
        run.controller.recipes = Recipes(3, numbered(2));
        CHECK(backupRecipes(run.t, 3) == Outcome::NotStarted);
        CHECK(run.view.statuses ==
              std::vector<std::string>{"No Com port open - choose a port in the Com Port menu"});
        CHECK(run.line.sent().empty());
        CHECK(run.view.dots.empty());
        CHECK(keptfiles::entries(run.dir.path()).empty());
    }
}
