#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the command line asked for. Parsing only: nothing here touches a port or a file.
// Arguments are 8-bit text: the bytes given on POSIX, UTF-8 on Windows (see ProgramArguments).
struct CliOptions {
    enum class Command {
        None,
        Backup,
        Restore,
        RecipesBackup,
        RecipesRestore,
        MixLog,
        Compare,
        CompareRecipes,
        History,
        Diff,
        Batches,
        Ports,
        Help,
        Version
    };

    Command command = Command::None;
    std::optional<int> port;            // --port N, 1 to 10
    std::string device;                 // --device PATH
    std::filesystem::path dir;          // --dir DIR; empty: the working folder
    bool yes = false;                   // --yes: overwrite without asking
    bool verify = false;                // --verify: compare after a successful restore
    std::string maxRecipe;              // --max N, as typed (checked as the window checks TextNum)
    std::filesystem::path out;          // --out FILE
    bool fast = false;                  // --fast: answers taken as soon as they are complete
    int timeout = 0;                    // --timeout SECONDS; 0: none
    std::vector<std::string> versions;  // diff's VERSION [VERSION2]
    // batches: FILE..., --csv OUT ("-": standard output), --from and --to (YYYY-MM-DD),
    // --recipe N.
    std::vector<std::filesystem::path> files;
    std::vector<std::string> fileArguments;  // the same, as typed
    std::optional<std::filesystem::path> csv;
    bool csvToStdout = false;
    std::optional<std::chrono::year_month_day> from;
    std::optional<std::chrono::year_month_day> to;
    std::optional<std::uint32_t> recipe;
};

struct ParsedArguments {
    CliOptions options;
    std::string error;  // empty when the arguments make sense
};

// `arguments` without the program name.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);
