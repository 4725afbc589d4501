/*
 * Tests parseArguments, which turns an argument list into CliOptions or a refusal message. Options
 * may come before or after the command, and a value is always the next argument, whatever it looks
 * like. Help and version take over from anything that follows them. Each command accepts only its
 * own options: recipe commands need --max, mixlog needs --out, batches takes files and a filter,
 * and diff takes one or two versions. The last case lists every refusal with its exact message.
 */
#include "cli/CliOptions.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using Command = CliOptions::Command;
using Args = std::vector<std::string>;

TEST_CASE("The command line's options land where the commands look for them") {
    SUBCASE("backup with every option it takes") {
        // Options before the command count the same as those after it; --dir keeps its space.
        const auto p = parseArguments({"--port", "3", "--dir", "plant 4", "backup", "--yes"});
        REQUIRE(p.error.empty());
        CHECK(p.options.command == Command::Backup);
        CHECK(p.options.port == 3);
        CHECK(p.options.dir == std::filesystem::path("plant 4"));
        CHECK(p.options.yes);
    }
    SUBCASE("options after the command, port 10 with blanks") {
        // Blanks around the port number are accepted; "10" is the top of the range 1 to 10.
        const auto p = parseArguments({"recipes-backup", "--max", "12.5", "--port", " 10 "});
        REQUIRE(p.error.empty());
        CHECK(p.options.command == Command::RecipesBackup);
        CHECK(p.options.port == 10);
        CHECK(p.options.maxRecipe == "12.5");  // judged later, as the window judges it
        CHECK_FALSE(p.options.yes);
    }
    SUBCASE("a value is the next argument, whatever it looks like") {
        // "--yes" becomes the device name and "-log.txt" the output path, so --yes is never set
        // here.
        const auto p = parseArguments({"--device", "--yes", "mixlog", "--out", "-log.txt"});
        REQUIRE(p.error.empty());
        CHECK(p.options.device == "--yes");
        CHECK(p.options.out == std::filesystem::path("-log.txt"));
        CHECK_FALSE(p.options.yes);
    }
    SUBCASE("help and version win over anything after them") {
        // The unknown command after --help does not stop Help from being chosen.
        CHECK(parseArguments({"--help", "frobnicate"}).options.command == Command::Help);
        CHECK(parseArguments({"-h"}).options.command == Command::Help);
        // --version wins even though --speed, which is refused on its own, follows it.
        CHECK(parseArguments({"backup", "--version", "--speed"}).options.command ==
              Command::Version);
    }
    SUBCASE("the comparisons, and restores that verify") {
        const auto full = parseArguments({"compare", "--dir", "plant 4"});
        REQUIRE(full.error.empty());
        CHECK(full.options.command == Command::Compare);
        CHECK(full.options.dir == std::filesystem::path("plant 4"));
        const auto recipes = parseArguments({"compare-recipes", "--max", "20"});
        REQUIRE(recipes.error.empty());
        CHECK(recipes.options.command == Command::CompareRecipes);
        CHECK(recipes.options.maxRecipe == "20");
        // --verify is off unless given, for both restore commands.
        for (const char* restore : {"restore", "recipes-restore"}) {
            CAPTURE(restore);
            const auto p = parseArguments({restore, "--verify"});
            REQUIRE(p.error.empty());
            CHECK(p.options.verify);
            CHECK_FALSE(parseArguments({restore}).options.verify);
        }
    }
    SUBCASE("--fast for every transfer, off unless given") {
        // Each transfer command with the options it needs, so a missing --out or --max does not
        // mask the --fast check.
        for (const char* command : {"backup", "restore", "recipes-restore", "mixlog",
                                    "recipes-backup", "compare", "compare-recipes"}) {
            CAPTURE(command);
            Args args{"--fast", command};
            if (std::string(command) == "mixlog")
                args.insert(args.end(), {"--out", "log.txt"});
            if (std::string(command) == "recipes-backup" ||
                std::string(command) == "compare-recipes")
                args.insert(args.end(), {"--max", "3"});
            const auto p = parseArguments(args);
            REQUIRE(p.error.empty());
            CHECK(p.options.fast);
            // Removing the leading "--fast" leaves the same command without it, as the baseline.
            args.erase(args.begin());
            CHECK_FALSE(parseArguments(args).options.fast);
        }
    }
    SUBCASE("a time limit for any transfer") {
        // 604800 seconds, one week, is the highest limit accepted.
        const auto p = parseArguments({"mixlog", "--out", "log.txt", "--timeout", "604800"});
        REQUIRE(p.error.empty());
        CHECK(p.options.timeout == 604800);
        // 0 means no limit was given.
        CHECK(parseArguments({"restore"}).options.timeout == 0);
    }
    SUBCASE("ports alone") {
        const auto p = parseArguments({"ports"});
        CHECK(p.error.empty());
        CHECK(p.options.command == Command::Ports);
    }
}

TEST_CASE("history and diff take a folder, diff one or two versions, whatever they look like") {
    // history takes only a folder.
    const auto history = parseArguments({"history", "--dir", "plant 4"});
    REQUIRE(history.error.empty());
    CHECK(history.options.command == Command::History);
    CHECK(history.options.dir == std::filesystem::path("plant 4"));
    // A version name may hold a space and is kept whole.
    const auto one = parseArguments({"--dir", "plant 4", "diff", "2026-03-02 101500"});
    REQUIRE(one.error.empty());
    CHECK(one.options.command == Command::Diff);
    CHECK(one.options.versions == Args{"2026-03-02 101500"});
    // A version may carry a command's name: it is the version.
    const auto two = parseArguments({"diff", "backup", "current", "--dir", "x"});
    REQUIRE(two.error.empty());
    CHECK(two.options.versions == Args{"backup", "current"});
}

TEST_CASE("batches takes its files and its CSV, dates and recipe") {
    // Files may sit between options and are kept in the order given.
    const auto p = parseArguments({"batches", "north.txt", "--csv", "out.csv", "south.txt",
                                   "--from", "2026-12-01", "--to", "2026-12-31", "--recipe", "12"});
    REQUIRE(p.error.empty());
    CHECK(p.options.command == Command::Batches);
    CHECK(p.options.files == std::vector<std::filesystem::path>{"north.txt", "south.txt"});
    CHECK(p.options.csv == std::filesystem::path("out.csv"));
    CHECK_FALSE(p.options.csvToStdout);
    // Dates are stored as year/month/day values.
    CHECK(p.options.from == std::chrono::year{2026} / 12 / 1);
    CHECK(p.options.to == std::chrono::year{2026} / 12 / 31);
    CHECK(p.options.recipe == 12u);
    // A file may carry a command's name; "-" is standard output for the CSV alone.
    const auto q = parseArguments({"batches", "backup", "--csv", "-"});
    REQUIRE(q.error.empty());
    CHECK(q.options.files == std::vector<std::filesystem::path>{"backup"});
    CHECK(q.options.csvToStdout);
    CHECK_FALSE(q.options.csv);
    CHECK_FALSE(q.options.from);
    CHECK_FALSE(q.options.recipe);
}

TEST_CASE("Arguments that make no sense are refused with the reason") {
    // The arguments and the exact error text parseArguments must give for them.
    struct Case {
        Args args;
        std::string reason;
    };
    // An empty command gives "unknown command " with its trailing space; "2.0" is refused as a
    // port, and the invalid date 2026-02-30 is refused too.
    const Case cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{""}, "unknown command "},
        {{"backup", "restore"}, "one command at a time"},
        {{"--speed", "backup"}, "unknown option --speed"},
        {{"--port", "0", "backup"}, "--port takes a number from 1 to 10"},
        {{"--port", "11", "backup"}, "--port takes a number from 1 to 10"},
        {{"--port", "x", "backup"}, "--port takes a number from 1 to 10"},
        {{"--port", "2.0", "backup"}, "--port takes a number from 1 to 10"},
        {{"--port", "1", "--device", "/dev/null", "backup"}, "give --port or --device, not both"},
        {{"--dir", "a", "--dir", "b", "backup"}, "--dir given twice"},
        {{"--yes", "backup", "--yes"}, "--yes given twice"},
        {{"backup", "--dir"}, "--dir needs a value"},
        {{"backup", "--dir", ""}, "--dir needs a value"},
        {{"restore", "--yes"}, "--yes does not apply to this command"},
        {{"backup", "--max", "3"}, "--max applies to recipes-backup and compare-recipes only"},
        {{"compare", "--max", "3"}, "--max applies to recipes-backup and compare-recipes only"},
        {{"recipes-backup"}, "recipes-backup needs --max N"},
        {{"compare-recipes"}, "compare-recipes needs --max N"},
        {{"compare", "--yes"}, "--yes does not apply to this command"},
        {{"backup", "--verify"}, "--verify applies to restore and recipes-restore only"},
        {{"compare", "--verify"}, "--verify applies to restore and recipes-restore only"},
        {{"restore", "--verify", "--verify"}, "--verify given twice"},
        {{"mixlog"}, "mixlog needs --out FILE"},
        {{"backup", "--out", "x.txt"}, "--out applies to mixlog only"},
        {{"mixlog", "--out", "x.txt", "--dir", "."}, "--dir does not apply to this command"},
        {{"ports", "--port", "1"}, "--port and --device do not apply to this command"},
        {{"--fast", "backup", "--fast"}, "--fast given twice"},
        {{"ports", "--fast"}, "--fast does not apply to this command"},
        {{"backup", "--timeout", "0"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout", "604801"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout", "1.5"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout"}, "--timeout needs a value"},
        {{"backup", "--timeout", "5", "--timeout", "6"}, "--timeout given twice"},
        {{"ports", "--timeout", "5"}, "--timeout does not apply to this command"},
        {{"diff"}, "diff needs VERSION (a name that korvane history prints)"},
        {{"diff", "a", "b", "c"}, "diff takes one or two versions"},
        {{"history", "current"}, "unknown command current"},
        {{"history", "--port", "1"}, "--port and --device do not apply to this command"},
        {{"diff", "a", "--fast"}, "--fast does not apply to this command"},
        {{"diff", "a", "--yes"}, "--yes does not apply to this command"},
        {{"batches"}, "batches needs FILE (a mix log file)"},
        {{"batches", "--csv", "x.csv"}, "batches needs FILE (a mix log file)"},
        {{"batches", "a", "--port", "1"}, "--port and --device do not apply to this command"},
        {{"batches", "a", "--dir", "."}, "--dir does not apply to this command"},
        {{"batches", "a", "--fast"}, "--fast does not apply to this command"},
        {{"batches", "a", "--csv", "x", "--csv", "y"}, "--csv given twice"},
        {{"batches", "a", "--from", "2026-02-30"}, "--from takes a date as YYYY-MM-DD"},
        {{"batches", "a", "--to", "17/12/2026"}, "--to takes a date as YYYY-MM-DD"},
        {{"batches", "a", "--from", "2026-12-02", "--to", "2026-12-01"}, "--from is after --to"},
        {{"batches", "a", "--recipe", "x"}, "--recipe takes a recipe number"},
        {{"batches", "a", "--recipe", "-1"}, "--recipe takes a recipe number"},
        {{"mixlog", "--out", "x", "--csv", "y"},
         "--csv, --from, --to and --recipe apply to batches only"},
        {{"history", "--recipe", "3"}, "--csv, --from, --to and --recipe apply to batches only"},
    };
    for (const Case& c : cases) {
        // Puts each argument in brackets, so empty or blank arguments show up in a failure report.
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        CAPTURE(shown);
        CHECK(parseArguments(c.args).error == c.reason);
    }
}
