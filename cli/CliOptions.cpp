/*
 * Turns the program's arguments, without the program name, into CliOptions in one left-to-right
 * pass. Each option is marked in a Seen record, which catches repeats. A value option's next
 * argument is converted and range-checked by takeValue as soon as it is met. A bare word is the
 * command, or, after diff or batches, one of their versions or files. Only after the whole list is
 * read does checkAgainstCommand judge what the command allows or needs, so the first problem met
 * is the one reported.
 */
#include "cli/CliOptions.h"

#include "cli/ProgramArguments.h"
#include "mixlog/BatchFilter.h"
#include "port/Ports.h"

#include <map>
#include <string_view>
#include <utility>

namespace {

using Command = CliOptions::Command;

// A week: far beyond any transfer, small enough for every clock.
constexpr long long kMaxTimeout = 7 * 24 * 3600;

// Built once, on the first call, as a function-local static; the transparent std::less<> lets find
// take any string-like key. Help, Version and None have no name here: the --help and --version
// options reach the first two, and None is the state before any command word.
const std::map<std::string, Command, std::less<>>& commandNames() {
    static const std::map<std::string, Command, std::less<>> names = {
        {"backup", Command::Backup},
        {"restore", Command::Restore},
        {"recipes-backup", Command::RecipesBackup},
        {"recipes-restore", Command::RecipesRestore},
        {"mixlog", Command::MixLog},
        {"compare", Command::Compare},
        {"compare-recipes", Command::CompareRecipes},
        {"history", Command::History},
        {"diff", Command::Diff},
        {"ports", Command::Ports},
        {"batches", Command::Batches},
    };
    return names;
}

// True for every command but these four, so port options, --fast and --timeout are refused only
// for those four. Help and Version also answer true but never reach the checks.
bool takesPort(Command c) {
    return c != Command::Ports && c != Command::History && c != Command::Diff &&
           c != Command::Batches;
}
bool takesDir(Command c) {
    return c == Command::Backup || c == Command::Restore || c == Command::RecipesBackup ||
           c == Command::RecipesRestore || c == Command::Compare || c == Command::CompareRecipes ||
           c == Command::History || c == Command::Diff;
}
bool takesMax(Command c) {
    return c == Command::RecipesBackup || c == Command::CompareRecipes;
}
bool takesVerify(Command c) {
    return c == Command::Restore || c == Command::RecipesRestore;
}
bool takesYes(Command c) {
    return c == Command::Backup || c == Command::RecipesBackup;
}

// Options seen, by name, for the checks that depend on the command.
struct Seen {
    bool port = false, device = false, dir = false, yes = false, max = false, out = false,
         verify = false, fast = false;
    bool timeout = false;
    bool csv = false, from = false, to = false, recipe = false;
};

// The checks run in a fixed order and the first failing one names the error. For example, history
// with both --port and --device reports that they do not apply, not that both were given. An empty
// string means every check passed.
std::string checkAgainstCommand(const CliOptions& o, const Seen& seen) {
    const Command c = o.command;
    if (c == Command::None)
        return "no command given";
    if ((seen.port || seen.device) && !takesPort(c))
        return "--port and --device do not apply to this command";
    if (seen.timeout && !takesPort(c))
        return "--timeout does not apply to this command";
    if (seen.port && seen.device)
        return "give --port or --device, not both";
    if (seen.dir && !takesDir(c))
        return "--dir does not apply to this command";
    if (seen.yes && !takesYes(c))
        return "--yes does not apply to this command";
    if (seen.verify && !takesVerify(c))
        return "--verify applies to restore and recipes-restore only";
    if (seen.max && !takesMax(c))
        return "--max applies to recipes-backup and compare-recipes only";
    if (!seen.max && takesMax(c))
        return std::string(c == Command::RecipesBackup ? "recipes-backup" : "compare-recipes") +
               " needs --max N";
    if (seen.fast && !takesPort(c))
        return "--fast does not apply to this command";
    // One comparison covers both directions. For mixlog without --out, seen.out is false and the
    // command test is true, so they differ and the message asks for --out. With --out on any other
    // command, the message says it does not apply.
    if (seen.out != (c == Command::MixLog))
        return seen.out ? "--out applies to mixlog only" : "mixlog needs --out FILE";
    if ((seen.csv || seen.from || seen.to || seen.recipe) && c != Command::Batches)
        return "--csv, --from, --to and --recipe apply to batches only";
    if (c == Command::Batches && o.files.empty())
        return "batches needs FILE (a mix log file)";
    if (o.from && o.to && *o.from > *o.to)
        return "--from is after --to";
    if (c == Command::Diff && o.versions.empty())
        return "diff needs VERSION (a name that korvane history prints)";
    return {};
}

// Maps a value option's name to its flag in Seen, so one pointer serves both the repeat check and
// the record that it was seen. A nullptr means arg takes no value, and parseArguments then tries
// the other readings of the word.
bool* valueFlag(Seen& seen, std::string_view arg) {
    if (arg == "--port")
        return &seen.port;
    if (arg == "--device")
        return &seen.device;
    if (arg == "--dir")
        return &seen.dir;
    if (arg == "--max")
        return &seen.max;
    if (arg == "--out")
        return &seen.out;
    if (arg == "--timeout")
        return &seen.timeout;
    if (arg == "--csv")
        return &seen.csv;
    if (arg == "--from")
        return &seen.from;
    if (arg == "--to")
        return &seen.to;
    if (arg == "--recipe")
        return &seen.recipe;
    return nullptr;
}

// A whole decimal number with an optional sign and blanks around it; nothing else.
std::optional<long long> plainInteger(std::string_view text) {
    // Only spaces and tabs are trimmed. At most nine digits are accepted after the sign, so n
    // stays below one thousand million and fits an int when takeValue narrows it. For example, "
    // -12 " gives -12, while "+", "" and "1e3" give nullopt.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

// Stores the value of a value option; the reason when it is not acceptable.
std::string takeValue(CliOptions& o, std::string_view arg, const std::string& value) {
    // Upper bound for --timeout: kMaxTimeout is 7 * 24 * 3600 = 604800, so "604800" is kept and
    // "604801" refused. --max is stored as typed, unchecked here. A --csv value of "-" sets
    // csvToStdout and leaves csv unset.
    if (arg == "--port") {
        const auto n = plainInteger(value);
        if (!n || *n < 1 || *n > kPortCount)
            return "--port takes a number from 1 to " + std::to_string(kPortCount);
        o.port = static_cast<int>(*n);
    } else if (arg == "--device") {
        o.device = value;
    } else if (arg == "--dir") {
        o.dir = argumentPath(value);
    } else if (arg == "--max") {
        o.maxRecipe = value;
    } else if (arg == "--out") {
        o.out = argumentPath(value);
    } else if (arg == "--timeout") {
        const auto n = plainInteger(value);
        if (!n || *n < 1 || *n > kMaxTimeout)
            return "--timeout takes a number of seconds from 1 to " + std::to_string(kMaxTimeout);
        o.timeout = static_cast<int>(*n);
    } else if (arg == "--csv") {
        if (value == "-")
            o.csvToStdout = true;
        else
            o.csv = argumentPath(value);
    } else if (arg == "--from" || arg == "--to") {
        const auto day = parseIsoDate(value);
        if (!day)
            return std::string(arg) + " takes a date as YYYY-MM-DD";
        (arg == "--from" ? o.from : o.to) = day;
    } else if (arg == "--recipe") {
        const auto n = plainInteger(value);
        if (!n || *n < 0)
            return "--recipe takes a recipe number";
        o.recipe = static_cast<std::uint32_t>(*n);
    }
    return {};
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments result;
    CliOptions& o = result.options;
    Seen seen;
    // Sets the error and hands back a copy of result for the caller to return; its options hold
    // whatever was parsed before the failure.
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    // An option given twice is a mistake in a script; it never silently wins.
    auto first = [](bool& flag) { return !std::exchange(flag, true); };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // --help or --version ends the parse at once with an empty error and skips
        // checkAgainstCommand, so nothing after them is read. An error in an argument before them
        // is still reported.
        if (arg == "--help" || arg == "-h") {
            o.command = Command::Help;
            return result;
        }
        if (arg == "--version") {
            o.command = Command::Version;
            return result;
        }
        if (arg == "--yes") {
            // first() sets the flag through std::exchange and is true only on the option's first
            // appearance, so a second --yes fails here.
            if (!first(seen.yes))
                return fail("--yes given twice");
            o.yes = true;
            continue;
        }
        if (arg == "--verify") {
            if (!first(seen.verify))
                return fail("--verify given twice");
            o.verify = true;
            continue;
        }
        if (arg == "--fast") {
            if (!first(seen.fast))
                return fail("--fast given twice");
            o.fast = true;
            continue;
        }
        if (bool* flag = valueFlag(seen, arg)) {
            if (!first(*flag))
                return fail(arg + " given twice");
            // The value is the next argument, whatever it looks like.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return fail(arg + " needs a value");
            // The ++i consumes the value so the loop does not read it again as an option or
            // command; "--out --yes" therefore stores "--yes" as the file.
            if (std::string why = takeValue(o, arg, arguments[++i]); !why.empty())
                return fail(std::move(why));
            continue;
        }
        // Any other word beginning with '-', a lone "-" included, is an unknown option, also after
        // diff or batches.
        if (!arg.empty() && arg.front() == '-')
            return fail("unknown option " + arg);
        // diff's versions follow it: one, or two.
        if (o.command == Command::Diff) {
            // Once diff is the command, every bare word is a version, even a command name: "diff
            // backup" stores backup as a version.
            if (o.versions.size() == 2)
                return fail("diff takes one or two versions");
            o.versions.push_back(arg);
            continue;
        }
        // batches' files follow it, as many as given.
        if (o.command == Command::Batches) {
            // files and fileArguments grow together, so one index names the same file in both: the
            // converted path and the text as typed.
            o.files.push_back(argumentPath(arg));
            o.fileArguments.push_back(arg);
            continue;
        }
        const auto it = commandNames().find(arg);
        if (it == commandNames().end())
            return fail("unknown command " + arg);
        if (o.command != Command::None)
            return fail("one command at a time");
        o.command = it->second;
    }
    result.error = checkAgainstCommand(o, seen);
    return result;
}
