#include "protocol/PortLine.h"
#include "tests/protocol/RecipeController.h"
#include "tests/protocol/RecipeRun.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/ScriptedLine.h"

#include "port/SerialLink.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"
#include "report/Texts.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Op = ScriptedLine::Op;

namespace {

std::string valuesLine(int recipe, int count) {
    std::string line = std::to_string(recipe);
    for (int i = 1; i <= count; ++i)
        line += "\t" + std::to_string(i);
    return line + "\r\n";
}

Lines plus(Lines items, const Lines& more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// The line with LF alone as its end instead of CR LF.
std::string lfEnded(std::string line) {
    line.replace(line.size() - 2, 2, "\n");
    return line;
}

}  // namespace

TEST_CASE("Recipe restore: how the file is read") {
    struct Row {
        std::string name;
        std::string file;
        Lines commands;
        Lines statuses;
    };
    Lines fiftyCommands;
    for (int p = 1; p <= 50; ++p)
        fiftyCommands.push_back("#R 4 " + std::to_string(p) + " " + std::to_string(p));
    const std::vector<Row> rows = {
        {"file as backup writes it",
         "1\t10\tabc\r\n2\t7\r\n",
         {"#R 1 1 10", "#R 1 2 abc", "#R 2 1 7"},
         {"Recipe 1", "Recipe 2", "Finished", "Successful restore"}},
        {"last line without CR",
         "1\t5\r\n2\t6\t7",
         {"#R 1 1 5", "#R 2 1 6", "#R 2 2 7"},
         {"Recipe 1", "Finished", "Successful restore"}},
        {"empty file", "", {}, {"Finished", "Successful restore"}},
        {"blank line", "\r\n", {}, {"Recipe ", "Finished", "Successful restore"}},
        {"number only", "12\r\n", {}, {"Recipe 12", "Finished", "Successful restore"}},
        {"blanks dropped everywhere",
         " 3 \t3 50\t 7\r\n",
         {"#R 3 1 350", "#R 3 2 7"},
         {"Recipe 3", "Finished", "Successful restore"}},
        {"TAB before CR: empty last value",
         "12\t5\t\r\n",
         {"#R 12 1 5", "#R 12 2 "},
         {"Recipe 12", "Finished", "Successful restore"}},
        {"two TABs: empty value between",
         "12\t\t5\r\n",
         {"#R 12 1 ", "#R 12 2 5"},
         {"Recipe 12", "Finished", "Successful restore"}},
        {"a lone LF ends a line",
         "1\t4\n2\r\n",
         {"#R 1 1 4"},
         {"Recipe 1", "Recipe 2", "Finished", "Successful restore"}},
        {"LF then CR: an empty line between",
         "1\t4\n\r2\t5\r\n",
         {"#R 1 1 4", "#R 2 1 5"},
         {"Recipe 1", "Recipe ", "Recipe 2", "Finished", "Successful restore"}},
        {"CR LF LF: an empty line after",
         "1\t4\r\n\n2\t5\r\n",
         {"#R 1 1 4", "#R 2 1 5"},
         {"Recipe 1", "Recipe ", "Recipe 2", "Finished", "Successful restore"}},
        {"CR alone ends a line",
         "1\t2\r3\t4\r",
         {"#R 1 1 2", "#R 3 1 4"},
         {"Recipe 1", "Recipe 3", "Finished", "Successful restore"}},
        {"recipe and values sent unchecked",
         "x9\t-1\t\xB0"
         "C\r\n",
         {"#R x9 1 -1",
          "#R x9 2 \xB0"
          "C"},
         {"Recipe x9", "Finished", "Successful restore"}},
        {"exactly 50 values",
         valuesLine(4, 50),
         fiftyCommands,
         {"Recipe 4", "Finished", "Successful restore"}},
        {"exactly 50 values on an LF-ended line, then another",
         lfEnded(valuesLine(4, 50)) + "5\t1\n",
         plus(fiftyCommands, {"#R 5 1 1"}),
         {"Recipe 4", "Recipe 5", "Finished", "Successful restore"}},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            REQUIRE(run.writeFile(row.file));
            CHECK(restoreRecipes(run.t) == Outcome::Success);
            CHECK(run.controller.writes == row.commands);
            CHECK(run.view.statuses == row.statuses);
            CHECK(run.view.endedWell());
            CHECK((run.view.dots.empty() || !run.view.dots.back()));
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

// A file saved on Linux (LF alone) or by an editor that mixes line ends sends what its
// CR LF twin sends, command for command.
TEST_CASE("Recipe restore: line ends of other systems") {
    const std::string twin = "1\t10\tabc\r\n2\t7\r\n3\t\t5\r\n";
    struct Row {
        std::string name;
        std::string file;
        bool sameStatuses;  // false: the last line has no line end, so goes after "Finished"
    };
    const std::vector<Row> rows = {
        {"LF only", "1\t10\tabc\n2\t7\n3\t\t5\n", true},
        {"CR only", "1\t10\tabc\r2\t7\r3\t\t5\r", true},
        {"mixed", "1\t10\tabc\n2\t7\r\n3\t\t5\r", true},
        {"LF only, none after the last line", "1\t10\tabc\n2\t7\n3\t\t5", false},
    };

    RecipeRun reference;
    REQUIRE(reference.writeFile(twin));
    REQUIRE(restoreRecipes(reference.t) == Outcome::Success);
    REQUIRE(reference.controller.writes ==
            Lines{"#R 1 1 10", "#R 1 2 abc", "#R 2 1 7", "#R 3 1 ", "#R 3 2 5"});

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            REQUIRE(run.writeFile(row.file));
            CHECK(restoreRecipes(run.t) == Outcome::Success);
            CHECK(Bytes(run.line.sent()) == Bytes(reference.line.sent()));
            CHECK(run.controller.writes == reference.controller.writes);
            if (row.sameStatuses)
                CHECK(run.view.statuses == reference.view.statuses);
            else
                CHECK(run.view.statuses ==
                      Lines{"Recipe 1", "Recipe 2", "Finished", "Successful restore"});
        }
    }
}

// Each value: clear, the command with its CR, drain, 500 ms, two characters taken. At the
// end of the file: "Finished", the dots stopped, 1000 ms.
TEST_CASE("Recipe restore: each exchange, and the pause after Finished") {
    RecipeRun run;
    REQUIRE(run.writeFile("7\t1\t2\r\n"));
    CHECK(restoreRecipes(run.t) == Outcome::Success);

    CHECK(Bytes(run.line.sent()) == Bytes("#R 7 1 1\r#R 7 2 2\r"));
    // The line quiet for the reply silence before the first command.
    const auto& all = run.line.events();
    REQUIRE(!all.empty());
    CHECK(all.front().op == Op::Quiet);
    CHECK(all.front().ms == 250);
    const std::vector<ScriptedLine::Event> e(all.begin() + 1, all.end());
    REQUIRE(e.size() == std::size_t(2 * 6 + 1));
    for (std::size_t i = 0; i < 12; i += 6) {
        CAPTURE(i);
        CHECK(e[i].op == Op::Clear);
        CHECK(e[i + 1].op == Op::Send);
        CHECK(e[i + 2].op == Op::Drain);
        CHECK(e[i + 3].op == Op::Delay);
        CHECK(e[i + 3].ms == 500);
        CHECK(e[i + 3].at == e[i + 1].at + 9 * ScriptedLine::kCharUs);
        CHECK(e[i + 4].op == Op::Take);
        CHECK(Bytes(e[i + 4].bytes) == Bytes("0"));
        CHECK(e[i + 4].at == e[i + 3].at + 500'000);
        CHECK(e[i + 5].op == Op::Take);
        CHECK(Bytes(e[i + 5].bytes) == Bytes("0"));
    }
    CHECK(e[12].op == Op::Delay);
    CHECK(e[12].ms == 1000);
    CHECK(run.view.dots == std::vector<bool>{true, false});
}

// The last line without its CR: the file is already closed and "Finished" shown with its
// 1000 ms before the line's values go out, and no "Recipe " status comes for it.
TEST_CASE("Recipe restore: a last line without CR goes out after Finished") {
    RecipeRun run;
    REQUIRE(run.writeFile("1\t1\r\n2\t5"));
    bool closedWhenSent = false;
    run.line.controller = [&](const std::string& l) {
        if (l == "#R 2 1 5")
            closedWhenSent = bytefiles::openHandlesTo(run.file()) == 0;
        return run.controller(l);
    };
    CHECK(restoreRecipes(run.t) == Outcome::Success);
    const auto& e = run.line.events();
    const auto pause = std::find_if(e.begin(), e.end(), [](const ScriptedLine::Event& ev) {
        return ev.op == Op::Delay && ev.ms == 1000;
    });
    REQUIRE(pause != e.end());
    const auto lastSend = std::find_if(
        pause, e.end(), [](const ScriptedLine::Event& ev) { return ev.op == Op::Send; });
    REQUIRE(lastSend != e.end());
    CHECK(Bytes(lastSend->bytes) == Bytes("#R 2 1 5\r"));
    // Whether the file was closed by then only Linux can show (/proc/self/fd).
    if (bytefiles::openHandlesTo(run.file()) >= 0)
        CHECK(closedWhenSent);
    CHECK(run.view.statuses == Lines{"Recipe 1", "Finished", "Successful restore"});
    CHECK(run.view.dots == std::vector<bool>{true, false});
}

TEST_CASE("Recipe restore: the controller's confirmation of a value") {
    struct Row {
        std::string name;
        std::string reply;
        int latencyMs;
        bool taken;
        std::string said;  // behind "Error - Incomplete restore - recipe 1 parameter 1: "
    };
    const std::string silence = "no response from the Korvane";
    const std::vector<Row> rows = {
        {"00 CR", "00\r", 2, true, ""},
        {"00 alone", "00", 2, true, ""},
        {"00 then more", "00?10\r", 2, true, ""},
        {"single 0", "0", 2, false, "the Korvane answered \"0\""},
        {"nothing", "", 2, false, silence},
        {"?10", "?10\r", 2, false, "the Korvane answered \"?1\""},
        {"0 then CR", "0\r", 2, false, "the Korvane answered \"0\\x0D\""},
        {"00 after the 500 ms", "00\r", 600, false, silence},
        {"00 just inside the 500 ms", "00\r", 495, true, ""},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            REQUIRE(run.writeFile("1\t5\t6\r\n"));
            run.controller.writeTaken = row.reply;
            run.line.latencyUs = row.latencyMs * 1000;
            const Outcome outcome = restoreRecipes(run.t);
            CHECK(outcome == (row.taken ? Outcome::Success : Outcome::Failed));
            CHECK(run.controller.writes.size() == std::size_t(row.taken ? 2 : 1));
            CHECK(run.view.lastStatus() ==
                  (row.taken ? std::string(texts::kSuccessfulRestore)
                             : "Error - Incomplete restore - recipe 1 parameter 1: " + row.said));
        }
    }
}

// Refused at the second value of the third line: the first value of that line and both
// earlier lines went out, nothing after, and the file is closed.
TEST_CASE("Recipe restore: a refusal stops everything") {
    RecipeRun run;
    REQUIRE(run.writeFile("1\t1\t2\r\n2\t3\r\n3\t4\t5\t6\r\n4\t7\r\n"));
    run.controller.refuseWrite = "#R 3 2 5";
    CHECK(restoreRecipes(run.t) == Outcome::Failed);
    CHECK(run.controller.writes ==
          Lines{"#R 1 1 1", "#R 1 2 2", "#R 2 1 3", "#R 3 1 4", "#R 3 2 5"});
    CHECK(run.view.statuses ==
          Lines{"Recipe 1", "Recipe 2", "Recipe 3",
                "Error - Incomplete restore - recipe 3 parameter 2: the Korvane answered \"?1\""});
    CHECK_FALSE(run.view.endedWell());
    REQUIRE_FALSE(run.view.dots.empty());
    CHECK(run.view.dots.back() == false);
    CHECK_FILE_CLOSED(run.file());

    // A backup into the same folder right afterwards can take the file.
    RecipeController second;
    second.recipes = {{"9"}};
    run.line.controller = [&second](const std::string& l) { return second(l); };
    CHECK(RecipeBackup(run.t, 1) == Outcome::Success);
    CHECK(Bytes(bytefiles::read(run.file())) == Bytes("1\t9\r\n"));
}

TEST_CASE("Recipe restore: the recipe file not found") {
    enum class Kind { Missing, Folder, NoFolder };
    struct Row {
        std::string name;
        Kind kind;
    };
    const std::vector<Row> rows = {
        {"missing", Kind::Missing},
        {"a folder of that name", Kind::Folder},
        {"backup folder missing", Kind::NoFolder},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            if (row.kind == Kind::Folder)
                REQUIRE(fs::create_directory(run.file()));
            if (row.kind == Kind::NoFolder)
                run.t.folder /= "gone";
            CHECK(restoreRecipes(run.t) == Outcome::NotStarted);
            CHECK(run.view.statuses == Lines{"Backup File not found - please check directory"});
            CHECK(run.view.questions.empty());
            CHECK_FALSE(run.view.endedWell());
            CHECK(run.line.sent().empty());
            CHECK(run.view.dots.empty());
        }
    }
}

// A line with more values than a recipe holds is refused, and with it the whole file: the
// file is read through before anything goes out, so not even the lines before it are sent
// (a cut line would restore a different recipe than the one saved).
TEST_CASE("Recipe restore: a line of more than fifty values") {
    struct Row {
        std::string name;
        std::string file;
        std::string status;
    };
    const std::string first = "1\t5\r\n";
    std::string fiftyAndTab = valuesLine(2, 50);
    fiftyAndTab.insert(fiftyAndTab.size() - 2, "\t");
    std::string last = valuesLine(2, 60);
    last.resize(last.size() - 2);
    const std::string tooMany = "Error - recipe 2 has more than 50 values";
    const std::vector<Row> rows = {
        {"51 values", first + valuesLine(2, 51) + "3\t1\r\n", tooMany},
        {"50 values and a TAB before the CR", first + fiftyAndTab, tooMany},
        {"60 values on a last line without CR", first + last, tooMany},
        {"51 values on an LF-ended line", first + lfEnded(valuesLine(2, 51)), tooMany},
    };

    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            RecipeRun run;
            REQUIRE(run.writeFile(row.file));
            CHECK(restoreRecipes(run.t) == Outcome::NotStarted);
            CHECK(run.line.sent().empty());
            CHECK(run.controller.writes.empty());
            CHECK(run.view.statuses == Lines{row.status});
            CHECK(run.view.questions.empty());
            CHECK(run.view.dots.empty());
            CHECK_FALSE(run.view.endedWell());
            CHECK_FILE_CLOSED(run.file());
        }
    }
}

// A file that opens but cannot be read must not pass for an empty one ("Successful
// restore" with nothing sent).
TEST_CASE("Recipe restore: a link in place of the recipe file is refused and named" *
          doctest::description("needs /proc/self/mem to link to (Linux)") *
          doctest::skip(!corechecks::haveProcSelfMem())) {
    RecipeRun run;
    // Never followed, whatever it points to.
    fs::create_symlink("/proc/self/mem", run.file());
    CHECK(restoreRecipes(run.t) == Outcome::NotStarted);
    CHECK(run.view.statuses == Lines{"Backup File not found - please check directory - " +
                                     run.file().string() + " is a link or not an ordinary file"});
    CHECK(run.view.questions.empty());
    CHECK(run.line.sent().empty());
}

// Asked once the file has passed its check and before anything is sent; Cancel leaves the
// controller and the status line as they were.
TEST_CASE("Recipe restore: the question before the recipes are overwritten") {
    for (const bool ok : {true, false}) {
        CAPTURE(ok);
        RecipeRun run;
        REQUIRE(run.writeFile("1\t5\t6\r\n2\t7\r\n"));
        run.view.answerOk = ok;
        std::size_t sentBeforeQuestion = 99;
        run.view.onQuestion = [&] { sentBeforeQuestion = run.line.sent().size(); };

        CHECK(restoreRecipes(run.t) == (ok ? Outcome::Success : Outcome::Declined));

        CHECK(run.view.questions ==
              Lines{"Restore will overwrite the Korvane's recipes with " + run.file().string() +
                    ". Press OK to restore or Cancel to keep the Korvane as it is."});
        CHECK(run.view.restoreSources == std::vector<fs::path>{run.file()});
        CHECK(sentBeforeQuestion == 0);
        CHECK_FILE_CLOSED(run.file());
        if (ok) {
            CHECK(run.controller.writes == Lines{"#R 1 1 5", "#R 1 2 6", "#R 2 1 7"});
        } else {
            CHECK(run.line.sent().empty());
            CHECK(run.view.statuses.empty());
            CHECK(run.view.dots.empty());
        }
    }
}

// With no port open nothing is asked or sent, however good the file.
TEST_CASE("Recipe restore: with no port open nothing is asked or sent") {
    SUBCASE("a real port never opened") {
        RecipeRun run;
        REQUIRE(run.writeFile("1\t5\r\n"));
        SerialLink link;
        PortLine line(link);
        Transfer t{line, run.view, Timing::production()};
        t.folder = run.view.folder;
        CHECK(restoreRecipes(t) == Outcome::NotStarted);
        CHECK(run.view.statuses == Lines{"No Com port open - choose a port in the Com Port menu"});
        CHECK(run.view.questions.empty());
    }
    SUBCASE("a line that reports no port") {
        RecipeRun run;
        REQUIRE(run.writeFile("1\t5\r\n"));
        run.line.open = false;
        CHECK(restoreRecipes(run.t) == Outcome::NotStarted);
        CHECK(run.line.sent().empty());
        CHECK(run.view.statuses == Lines{"No Com port open - choose a port in the Com Port menu"});
        CHECK(run.view.questions.empty());
        CHECK(run.view.dots.empty());
    }
}

TEST_CASE("Recipe restore: stopped by the user") {
    RecipeRun run;
    REQUIRE(run.writeFile("1\t1\t2\r\n2\t3\r\n"));
    run.line.controller = [&run](const std::string& l) {
        if (l == "#R 1 2 2")
            run.line.stop = true;
        return run.controller(l);
    };
    CHECK(restoreRecipes(run.t) == Outcome::Cancelled);
    CHECK(run.controller.writes == Lines{"#R 1 1 1", "#R 1 2 2"});
    CHECK(run.view.lastStatus() == std::string(texts::kStopped));
    REQUIRE_FALSE(run.view.dots.empty());
    CHECK(run.view.dots.back() == false);
    CHECK_FILE_CLOSED(run.file());
}

// What a backup stored is what a restore writes, parameter for parameter, empty values and
// all.
TEST_CASE("Recipe restore: a backup then a restore sends what was read") {
    RecipeRun run;
    run.controller.recipes = {{"10", "", "x"}, {}, {"-3", "7"}};
    CHECK(RecipeBackup(run.t, 3) == Outcome::Success);
    CHECK(restoreRecipes(run.t) == Outcome::Success);
    CHECK(run.controller.writes ==
          Lines{"#R 1 1 10", "#R 1 2 ", "#R 1 3 x", "#R 3 1 -3", "#R 3 2 7"});
}

// Recipes.KVX is read once, before anything is sent: a file replaced during the run changes
// nothing that is sent.
TEST_CASE("Recipe restore: sends the values it checked, whatever happens to the file") {
    RecipeRun run;
    REQUIRE(run.writeFile("1\t5\t6\r\n2\t7\r\n"));
    run.line.controller = [&run](const std::string& l) {
        if (l == "#R 1 1 5")
            REQUIRE(run.writeFile("1\t999\r\n9\t" + std::string(60, '\t') + "\r\n"));
        return run.controller(l);
    };
    CHECK(restoreRecipes(run.t) == Outcome::Success);
    CHECK(run.controller.writes == Lines{"#R 1 1 5", "#R 1 2 6", "#R 2 1 7"});
    CHECK(run.view.lastStatus() == "Successful restore");
}

// A file far past anything a backup writes is refused before it is read further; a sparse
// file, so the test writes (almost) nothing to the disk.
TEST_CASE("Recipe restore: a file larger than any backup is refused, nothing sent") {
    RecipeRun run;
    REQUIRE(run.writeFile("1\t5\r\n"));
    fs::resize_file(run.file(), (std::uintmax_t{16} << 20) + 1);
    CHECK(restoreRecipes(run.t) == Outcome::NotStarted);
    CHECK(run.view.statuses ==
          Lines{"Error - " + run.file().string() +
                " holds more than 16 MB, more than any backup - nothing sent"});
    CHECK(run.line.sent().empty());
    CHECK(run.view.questions.empty());
    fs::resize_file(run.file(), 0);
}
