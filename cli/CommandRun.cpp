#include "CommandRun.h"

#include "ExitStatus.h"
#include "FullBackup.h"
#include "FullRestore.h"
#include "HelpText.h"
#include "MixLog.h"
#include "MixLogClock.h"
#include "PortLine.h"
#include "PortList.h"
#include "PortOpening.h"
#include "RecipeBackup.h"
#include "RecipeRestore.h"
#include "StopSignals.h"
#include "TerminalView.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using Command = CliOptions::Command;

void complain(const QString& text) {
    std::fprintf(stderr, "korvane: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

std::filesystem::path toPath(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    // Back to the bytes the argument came as, whatever the locale made of them.
    return std::filesystem::path(text.toLocal8Bit().toStdString());
#endif
}

std::filesystem::path backupFolder(const CliOptions& o) {
    std::error_code ec;
    const auto folder = o.dir.isEmpty() ? std::filesystem::current_path(ec) : toPath(o.dir);
    const auto absolute = std::filesystem::absolute(folder, ec);
    return ec ? folder : absolute;
}

Outcome runTransfer(Transfer& t, const CliOptions& o, int maxRecipe) {
    switch (o.command) {
        case Command::Backup:
            return CmdBackUp_Full(t);
        case Command::Restore:
            return CmdRestore_Full(t);
        case Command::RecipesBackup:
            return CmdOK_RecipeBackup(t, maxRecipe);
        case Command::RecipesRestore:
            return CmdRestore_Recipes(t);
        case Command::MixLog: {
            MixLogHeader header;
            header.dateText = systemDateText;
            header.timeText = systemTimeText;
            return CmdMixLog_Download(t, toPath(o.out), header);
        }
        default:
            return Outcome::NotStarted;
    }
}

int runOnPort(const CliOptions& o, int maxRecipe) {
    // The port, opened before anything else happens.
    const DeviceChoice choice = chooseDevice(o);
    if (!choice.error.isEmpty()) {
        complain(choice.error);
        return kExitUsage;
    }
    SerialLink link;
    QString error;
    if (!openDevice(link, choice.device, &error)) {
        complain(QStringLiteral("cannot open %1: %2").arg(choice.device, error));
        return kExitUsage;
    }
    link.setPortLostHandler(
        [](const QString& why) { complain(QStringLiteral("port lost: ") + why); });
    stopOnSignals(link);

    // The transfer, with its statuses on standard output.
    TerminalView::Setup setup;
    setup.terminal = isatty(fileno(stdout)) != 0;
    setup.folder = backupFolder(o);
    setup.overwriteAllowed = o.yes;
    setup.recipeCount = maxRecipe;
    TerminalView view(setup);
    PortLine line(link);
    Transfer t{line, view, Timing::production()};
    const Outcome outcome = runTransfer(t, o, maxRecipe);
    view.finish();

    // What the exit status alone does not say.
    if (outcome == Outcome::Cancelled)
        complain(QStringLiteral("stopped by signal %1; the transfer's file is closed")
                     .arg(stopSignal()));
    return exitStatusFor(outcome);
}

}  // namespace

int runCommand(const CliOptions& o) {
    switch (o.command) {
        case Command::Help:
            std::fputs(helpText().c_str(), stdout);
            return kExitSuccess;
        case Command::Version:
            std::fputs(versionText().c_str(), stdout);
            return kExitSuccess;
        case Command::Ports:
            return listPorts(stdout);
        default:
            break;
    }

    // The recipe number is checked as the window checks it, before the port is touched.
    int maxRecipe = 0;
    if (o.command == Command::RecipesBackup) {
        const RecipeNumberCheck check = checkRecipeNumber(o.maxRecipe.toLocal8Bit().toStdString());
        if (check.result != RecipeNumberCheck::Result::Ok) {
            complain(QString::fromLatin1(check.message().data(),
                                         static_cast<qsizetype>(check.message().size())));
            return kExitUsage;
        }
        maxRecipe = check.value;
    }
    return runOnPort(o, maxRecipe);
}
