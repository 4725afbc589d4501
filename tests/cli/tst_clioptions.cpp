#include "CliOptions.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using Command = CliOptions::Command;
using Args = std::vector<std::string>;

TEST_CASE("The command line's options land where the commands look for them") {
    SUBCASE("backup with every option it takes") {
        const auto p = parseArguments({"--port", "3", "--dir", "plant 4", "backup", "--yes"});
        REQUIRE(p.error.empty());
        CHECK(p.options.command == Command::Backup);
        CHECK(p.options.port == 3);
        CHECK(p.options.dir == std::filesystem::path("plant 4"));
        CHECK(p.options.yes);
    }
    SUBCASE("options after the command, port 10 with blanks") {
        const auto p = parseArguments({"recipes-backup", "--max", "12.5", "--port", " 10 "});
        REQUIRE(p.error.empty());
        CHECK(p.options.command == Command::RecipesBackup);
        CHECK(p.options.port == 10);
        CHECK(p.options.maxRecipe == "12.5");  // judged later, as the window judges it
        CHECK_FALSE(p.options.yes);
    }
    SUBCASE("a value is the next argument, whatever it looks like") {
        const auto p = parseArguments({"--device", "--yes", "mixlog", "--out", "-log.txt"});
        REQUIRE(p.error.empty());
        CHECK(p.options.device == "--yes");
        CHECK(p.options.out == std::filesystem::path("-log.txt"));
        CHECK_FALSE(p.options.yes);
    }
    SUBCASE("help and version win over anything after them") {
        CHECK(parseArguments({"--help", "frobnicate"}).options.command == Command::Help);
        CHECK(parseArguments({"-h"}).options.command == Command::Help);
        CHECK(parseArguments({"backup", "--version", "--speed"}).options.command ==
              Command::Version);
    }
    SUBCASE("a time limit for any transfer") {
        const auto p = parseArguments({"mixlog", "--out", "log.txt", "--timeout", "604800"});
        REQUIRE(p.error.empty());
        CHECK(p.options.timeout == 604800);
        CHECK(parseArguments({"restore"}).options.timeout == 0);
    }
    SUBCASE("ports alone") {
        const auto p = parseArguments({"ports"});
        CHECK(p.error.empty());
        CHECK(p.options.command == Command::Ports);
    }
}

TEST_CASE("Arguments that make no sense are refused with the reason") {
    struct Case {
        Args args;
        std::string reason;
    };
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
        {{"backup", "--max", "3"}, "--max applies to recipes-backup only"},
        {{"recipes-backup"}, "recipes-backup needs --max N"},
        {{"mixlog"}, "mixlog needs --out FILE"},
        {{"backup", "--out", "x.txt"}, "--out applies to mixlog only"},
        {{"mixlog", "--out", "x.txt", "--dir", "."}, "--dir does not apply to this command"},
        {{"ports", "--port", "1"}, "--port and --device do not apply to this command"},
        {{"backup", "--timeout", "0"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout", "604801"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout", "1.5"}, "--timeout takes a number of seconds from 1 to 604800"},
        {{"backup", "--timeout"}, "--timeout needs a value"},
        {{"backup", "--timeout", "5", "--timeout", "6"}, "--timeout given twice"},
        {{"ports", "--timeout", "5"}, "--timeout does not apply to this command"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        CAPTURE(shown);
        CHECK(parseArguments(c.args).error == c.reason);
    }
}
