#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asked for. Parsing only: nothing here touches a port or a file.
struct CliOptions {
    enum class Command {
        None,
        Backup,
        Restore,
        RecipesBackup,
        RecipesRestore,
        MixLog,
        Ports,
        Help,
        Version
    };

    Command command = Command::None;
    std::optional<int> port;  // --port N, 1 to 10
    QString device;           // --device PATH
    QString dir;              // --dir DIR; empty: the working folder
    bool yes = false;         // --yes: overwrite without asking
    QString maxRecipe;        // --max N, as typed (checked as the window checks TextNum)
    QString out;              // --out FILE
};

struct ParsedArguments {
    CliOptions options;
    QString error;  // empty when the arguments make sense
};

// `arguments` without the program name.
ParsedArguments parseArguments(const QStringList& arguments);
