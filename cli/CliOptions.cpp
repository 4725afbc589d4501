#include "CliOptions.h"

#include "Ports.h"

#include <map>
#include <utility>

namespace {

using Command = CliOptions::Command;

const std::map<QString, Command>& commandNames() {
    static const std::map<QString, Command> names = {
        {QStringLiteral("backup"), Command::Backup},
        {QStringLiteral("restore"), Command::Restore},
        {QStringLiteral("recipes-backup"), Command::RecipesBackup},
        {QStringLiteral("recipes-restore"), Command::RecipesRestore},
        {QStringLiteral("mixlog"), Command::MixLog},
        {QStringLiteral("ports"), Command::Ports},
    };
    return names;
}

bool takesPort(Command c) {
    return c != Command::Ports;
}
bool takesDir(Command c) {
    return c == Command::Backup || c == Command::Restore || c == Command::RecipesBackup ||
           c == Command::RecipesRestore;
}
bool takesYes(Command c) {
    return c == Command::Backup || c == Command::RecipesBackup;
}

// Options seen, by name, for the checks that depend on the command.
struct Seen {
    bool port = false, device = false, dir = false, yes = false, max = false, out = false;
};

QString checkAgainstCommand(const CliOptions& o, const Seen& seen) {
    const Command c = o.command;
    if (c == Command::None)
        return QStringLiteral("no command given");
    if ((seen.port || seen.device) && !takesPort(c))
        return QStringLiteral("--port and --device do not apply to this command");
    if (seen.port && seen.device)
        return QStringLiteral("give --port or --device, not both");
    if (seen.dir && !takesDir(c))
        return QStringLiteral("--dir does not apply to this command");
    if (seen.yes && !takesYes(c))
        return QStringLiteral("--yes does not apply to this command");
    if (seen.max != (c == Command::RecipesBackup))
        return seen.max ? QStringLiteral("--max applies to recipes-backup only")
                        : QStringLiteral("recipes-backup needs --max N");
    if (seen.out != (c == Command::MixLog))
        return seen.out ? QStringLiteral("--out applies to mixlog only")
                        : QStringLiteral("mixlog needs --out FILE");
    return {};
}

bool* valueFlag(Seen& seen, const QString& arg) {
    if (arg == QLatin1String("--port"))
        return &seen.port;
    if (arg == QLatin1String("--device"))
        return &seen.device;
    if (arg == QLatin1String("--dir"))
        return &seen.dir;
    if (arg == QLatin1String("--max"))
        return &seen.max;
    if (arg == QLatin1String("--out"))
        return &seen.out;
    return nullptr;
}

// Stores the value of a value option; the reason when it is not acceptable.
QString takeValue(CliOptions& o, const QString& arg, const QString& value) {
    if (arg == QLatin1String("--port")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > kPortCount)
            return QStringLiteral("--port takes a number from 1 to %1").arg(kPortCount);
        o.port = n;
    } else if (arg == QLatin1String("--device")) {
        o.device = value;
    } else if (arg == QLatin1String("--dir")) {
        o.dir = value;
    } else if (arg == QLatin1String("--max")) {
        o.maxRecipe = value;
    } else if (arg == QLatin1String("--out")) {
        o.out = value;
    }
    return {};
}

}  // namespace

ParsedArguments parseArguments(const QStringList& arguments) {
    ParsedArguments result;
    CliOptions& o = result.options;
    Seen seen;
    auto fail = [&](const QString& why) {
        result.error = why;
        return result;
    };
    // An option given twice is a mistake in a script; it never silently wins.
    auto first = [](bool& flag) { return !std::exchange(flag, true); };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.command = Command::Help;
            return result;
        }
        if (arg == QLatin1String("--version")) {
            o.command = Command::Version;
            return result;
        }
        if (arg == QLatin1String("--yes")) {
            if (!first(seen.yes))
                return fail(QStringLiteral("--yes given twice"));
            o.yes = true;
            continue;
        }
        if (bool* flag = valueFlag(seen, arg)) {
            if (!first(*flag))
                return fail(QStringLiteral("%1 given twice").arg(arg));
            // The value is the next argument, whatever it looks like.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return fail(QStringLiteral("%1 needs a value").arg(arg));
            if (const QString why = takeValue(o, arg, arguments.at(++i)); !why.isEmpty())
                return fail(why);
            continue;
        }
        if (arg.startsWith(QLatin1Char('-')))
            return fail(QStringLiteral("unknown option %1").arg(arg));
        const auto it = commandNames().find(arg);
        if (it == commandNames().end())
            return fail(QStringLiteral("unknown command %1").arg(arg));
        if (o.command != Command::None)
            return fail(QStringLiteral("one command at a time"));
        o.command = it->second;
    }
    result.error = checkAgainstCommand(o, seen);
    return result;
}
