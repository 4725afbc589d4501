/*
 * Drives a recipe backup through RecipeRun, whose line records the bytes sent and timed events,
 * whose controller answers the commands and counts each parameter asked, and whose view records
 * statuses, dots and questions. The tests check the bytes and waits of each exchange, the file
 * written, and the shared transfer state. They also cover how a refused or silent parameter, an
 * unwritable or vanished file, a bad folder or a user stop ends the run. Separately, they check
 * checkRecipeNumber's parsing of the typed recipe number.
 */
#include "ByteFiles.h"
#include "CoreChecks.h"
#include "RecipeController.h"
#include "RecipeRun.h"
#include "ScriptedLine.h"

#include "RecipeBackup.h"
#include "Texts.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Recipes = std::vector<std::vector<std::string>>;
using Op = ScriptedLine::Op;

namespace {

// Builds the line a backup is expected to write: the recipe number, each value after a TAB, then
// CR LF. For example, tabbed(2, {"7"}) gives "2\t7\r\n", and empty values leave TABs side by side.
std::string tabbed(int recipe, const std::vector<std::string>& values) {
    std::string line = std::to_string(recipe);
    for (const auto& v : values)
        line += "\t" + v;
    return line + "\r\n";
}

// Gives "v1" up to "v<count>", and an empty vector for a count of 0 or less.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> values;
    for (int i = 1; i <= count; ++i)
        values.push_back("v" + std::to_string(i));
    return values;
}

}  // namespace

// The rows fix these rules. The range is 1 to 199. Text outside signed 16 bits is Invalid rather
// than OutOfRange, so 32767 is OutOfRange but 32768 is Invalid. Surrounding blanks are trimmed.
// Halves round to even before the range check: 12.5 gives 12, 13.5 gives 14 and 199.5 gives 200,
// which is out of range.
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
            // An Invalid result's value carries no meaning, so it is compared only for Ok and
            // OutOfRange.
            if (row.result != R::Invalid)
                CHECK(check.value == row.value);
            CHECK(std::string(check.message()) == row.message);
        }
    }
}

// Every parameter is one exchange: clear, the command and its CR in one write, drain, the
// 500 ms pause (measured from the end of the drain), one read.
TEST_CASE("Recipe backup: the bytes and waits of each exchange") {
    // Recipe 1 holds two values and recipe 2 none. Yet recipe 1 is asked for parameters 1 to 3 and
    // recipe 2 for parameter 1. The parameter after the last value is always asked, and its reply
    // ends the recipe. That makes 3 + 1 = 4 exchanges.
    RecipeRun run;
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
        // The at times are in microseconds, so 500'000 is the 500 ms pause.
        CHECK(events[i + 4].at == events[i + 3].at + 500'000);
    }
    // The statuses are an empty text at the start, one "Recipe n" per recipe, then the completion
    // text. The dots switch on once and off once.
    CHECK(run.view.statuses ==
          std::vector<std::string>{"", "Recipe 1", "Recipe 2", "Backup complete"});
    CHECK(run.view.dots == std::vector<bool>{true, false});
    CHECK_FALSE(run.t.state.TransferFailed);
    CHECK(run.t.state.TransferFile == run.file());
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
    for (int r = 1; r <= 199; ++r)
        all += std::to_string(r) + "\r\n";
    // The commands column counts parameters asked: each recipe's values plus the one that ends it.
    // Row one asks 3 + 2 = 5, and the maximum-recipe row asks 2 + 2 = 4 while recipe 3 is never
    // asked. With 50 values, 50 is asked and no more. The byte row gives an explicit length of 14
    // so the NUL inside "a\0b" stays in both the reply and the file.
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
            // Every parameter asked is counted, including the one whose reply ends a recipe.
            CHECK(int(run.controller.reads.size()) == row.commands);
            CHECK(run.view.lastStatus() == std::string(texts::kBackupComplete));
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

// A refused or unanswered parameter: the dots stop, the text names recipe and parameter,
// nothing more is asked, and the file holds exactly the recipes before it.
TEST_CASE("Recipe backup: a refused or unanswered parameter") {
    // recipe and parameter pick the read the controller fails, reply is what it sends there
    // instead, and file is what must be left on disk.
    struct Row {
        std::string name;
        int recipe;
        int parameter;
        std::string reply;
        std::string file;
    };
    // Recipes 1 and 2 complete before a failure in recipe 3, each holding nine values.
    const std::string firstTwo = tabbed(1, numbered(9)) + tabbed(2, numbered(9));
    // A reply without its CR counts as unanswered even when it looks like a value, as "42" shows.
    // A failure at recipe 2 parameter 1 leaves only recipe 1's line.
    const std::vector<Row> rows = {
        {"?10 at recipe 3 parameter 7", 3, 7, "?10\r", firstTwo},
        {"silence at recipe 3 parameter 7", 3, 7, "", firstTwo},
        {"?10 without its CR", 3, 7, "?10", firstTwo},
        {"a value without its CR", 3, 7, "42", firstTwo},
        {"?10 at recipe 2 parameter 1", 2, 1, "?10\r", tabbed(1, numbered(9))},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            // Five recipes of nine values each, so every failing read falls inside the data.
            run.controller.recipes = Recipes(5, numbered(9));
            run.controller.failRead = {row.recipe, row.parameter};
            run.controller.failReply = row.reply;
            CHECK(run.backup(5) == Outcome::Failed);

            const std::string text = "Error - recipe " + std::to_string(row.recipe) +
                                     " parameter " + std::to_string(row.parameter) +
                                     " - Backup cancelled";
            CHECK(run.view.lastStatus() == text);
            REQUIRE_FALSE(run.view.dots.empty());
            CHECK(run.view.dots.back() == false);
            CHECK(run.t.state.TransferFailed);
            REQUIRE_FALSE(run.controller.reads.empty());
            // The failing parameter must be the last one asked, because nothing goes out after it.
            CHECK(run.controller.reads.back() == std::make_pair(row.recipe, row.parameter));
            CHECK(Bytes(bytefiles::read(run.file())) == Bytes(row.file));
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

TEST_CASE("Recipe backup: a failure at the first recipe empties the old file") {
    RecipeRun run;
    // The old file exists before the run, yet a failure before any line is written leaves it
    // empty, not with its old contents.
    REQUIRE(bytefiles::write(run.file(), "1\told\r\n"));
    run.controller.recipes = Recipes(3, numbered(2));
    run.controller.failRead = {1, 1};
    CHECK(run.backup(3) == Outcome::Failed);
    REQUIRE(fs::exists(run.file()));
    CHECK(fs::file_size(run.file()) == std::uintmax_t(0));
    CHECK(run.view.lastStatus() == std::string("Error - recipe 1 parameter 1 - Backup cancelled"));
}

// CmdOK_RecipeBackup takes the typed maximum recipe and asks about overwriting only when the file
// already exists. Cancel gives Declined before anything is sent or shown. The 0xFF byte in the old
// contents shows that the file stays untouched byte for byte.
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
            run.view.answerOk = row.answerOk;
            run.controller.recipes = {{"new"}};

            const Outcome outcome = CmdOK_RecipeBackup(run.t, 1);
            // MaxRecipe is stored even when the user declines.
            CHECK(run.t.state.MaxRecipe == 1);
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
                CHECK(Bytes(bytefiles::read(run.file())) == Bytes("1\tnew\r\n"));
            } else {
                CHECK(outcome == Outcome::Declined);
                CHECK(Bytes(bytefiles::read(run.file())) == Bytes(old));
                CHECK(run.line.sent().empty());
                CHECK(run.view.statuses.empty());
                CHECK(run.view.dots.empty());
            }
        }
    }
}

TEST_CASE("Recipe backup: a folder that cannot take the file") {
    RecipeRun run;
    // A subfolder that does not exist makes the file impossible to create. The run is NotStarted,
    // with nothing sent and no dots.
    run.view.folder = run.view.folder / "no such folder";
    run.controller.recipes = {{"1"}};
    CHECK(run.backup(1) == Outcome::NotStarted);
    CHECK(run.view.lastStatus() == std::string(texts::kInvalidDirectory));
    CHECK(run.t.state.TransferFailed);
    CHECK(run.line.sent().empty());
    CHECK(run.view.dots.empty());
}

// A disk that takes no bytes: the first line fails, and the run must not go on asking the
// controller for recipes it cannot keep, nor end with "Backup complete".
TEST_CASE("Recipe backup: a line that cannot be written" *
          doctest::description("needs /dev/full, a file every write to fails (Linux)") *
          doctest::skip(!corechecks::haveDevFull())) {
    RecipeRun run;
    // Linking the backup file to /dev/full lets it open while every write fails.
    fs::create_symlink("/dev/full", run.file());
    run.controller.recipes = Recipes(3, numbered(2));
    CHECK(run.backup(3) == Outcome::Failed);
    CHECK(run.view.lastStatus() == std::string(texts::kRecipeFileWriteFailed));
    CHECK(run.t.state.TransferFailed);
    REQUIRE_FALSE(run.controller.reads.empty());
    // (1, 3) is the read that ends recipe 1's two values. Writing its line fails, so recipe 2 is
    // never asked.
    CHECK(run.controller.reads.back() == std::make_pair(1, 3));
    REQUIRE_FALSE(run.view.dots.empty());
    CHECK(run.view.dots.back() == false);
}

// The file is swapped for a folder while recipe 1 is read: its line reaches the first
// opening, the reopening for appending fails, and the run stops there.
TEST_CASE("Recipe backup: a file that cannot be reopened" *
          doctest::description("removes the file while the run holds it open, which Windows "
                               "refuses") *
          doctest::skip(corechecks::kOnWindows)) {
    RecipeRun run;
    run.controller.recipes = Recipes(3, numbered(2));
    const fs::path file = run.file();
    run.line.controller = [&run, file](const std::string& l) {
        // "#R 1 3" is the read that ends recipe 1, so the swap happens after recipe 1's values are
        // in but before recipe 2 begins.
        if (l == "#R 1 3") {
            fs::remove(file);
            fs::create_directory(file);
        }
        return run.controller(l);
    };
    CHECK(run.backup(3) == Outcome::Failed);
    CHECK(run.view.lastStatus() == std::string(texts::kRecipeFileWriteFailed));
    CHECK(run.t.state.TransferFailed);
    REQUIRE_FALSE(run.controller.reads.empty());
    // The last read being (1, 3) shows that the reopening comes before any parameter of recipe 2
    // is asked.
    CHECK(run.controller.reads.back() == std::make_pair(1, 3));
}

TEST_CASE("Recipe backup: stopped by the user") {
    RecipeRun run;
    run.controller.recipes = Recipes(5, numbered(3));
    // The stop flag is raised while "#R 2 2" is answered, so the run ends after that exchange.
    run.line.controller = [&run](const std::string& l) {
        if (l == "#R 2 2")
            run.line.stop = true;
        return run.controller(l);
    };
    CHECK(run.backup(5) == Outcome::Cancelled);
    CHECK(run.view.lastStatus() == std::string(texts::kStopped));
    REQUIRE_FALSE(run.controller.reads.empty());
    CHECK(run.controller.reads.back() == std::make_pair(2, 2));
    // Recipe 2 was cut short, so its partial line is not written and only recipe 1 is kept.
    CHECK(Bytes(bytefiles::read(run.file())) == Bytes(tabbed(1, numbered(3))));
    REQUIRE_FALSE(run.view.dots.empty());
    CHECK(run.view.dots.back() == false);
    CHECK_FILE_CLOSED(run.file());
}
