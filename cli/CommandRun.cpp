#include "cli/CommandRun.h"

#include "cli/BatchesCommand.h"
#include "cli/ExitBound.h"
#include "cli/ExitStatus.h"
#include "cli/HelpText.h"
#include "cli/HistoryCommands.h"
#include "cli/PortList.h"
#include "cli/PortOpening.h"
#include "cli/ProgramArguments.h"
#include "cli/StopSignals.h"
#include "cli/TerminalView.h"
#include "cli/TimeLimit.h"
#include "pc/Settings.h"
#include "protocol/Compare.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/MixLog.h"
#include "protocol/MixLogClock.h"
#include "protocol/PortLine.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <langinfo.h>
#include <unistd.h>
#endif

namespace {

using Command = CliOptions::Command;

void complain(const std::string& text) {
    std::fprintf(stderr, "korvane: %s\n", text.c_str());
    std::fflush(stderr);
}

std::filesystem::path backupFolder(const CliOptions& o) {
    std::error_code ec;
    const auto folder = o.dir.empty() ? std::filesystem::current_path(ec) : o.dir;
    const auto absolute = std::filesystem::absolute(folder, ec);
    return ec ? folder : absolute;
}

// Whether the terminal shows UTF-8 (the locale's character set; the console's code page).
bool utf8Terminal() {
#ifdef _WIN32
    return ::GetConsoleOutputCP() == CP_UTF8;
#else
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#endif
}

Outcome runTransfer(Transfer& t, const CliOptions& o, int maxRecipe) {
    switch (o.command) {
        case Command::Backup:
            return backupFullSet(t);
        case Command::Restore:
            return o.verify ? restoreFullSetVerified(t) : restoreFullSet(t);
        case Command::RecipesBackup:
            return backupRecipes(t, maxRecipe);
        case Command::RecipesRestore:
            return o.verify ? restoreRecipesVerified(t) : restoreRecipes(t);
        case Command::Compare:
            return compareFullSet(t);
        case Command::CompareRecipes:
            return compareRecipeFile(t, maxRecipe);
        case Command::MixLog: {
            MixLogHeader header;
            header.dateText = systemDateText;
            header.timeText = systemTimeText;
            return downloadMixLog(t, o.out, header);
        }
        default:
            return Outcome::NotStarted;
    }
}

int runOnPort(const CliOptions& o, int maxRecipe) {
    // The port first: nothing is created or sent before it is open.
    const DeviceChoice choice = chooseDevice(o);
    if (!choice.error.empty()) {
        complain(choice.error);
        return kExitUsage;
    }
    SerialLink link;
    // A stop from here on cancels the link's waits, a network port's setting up included.
    stopOnSignals(link);
    const auto stoppedBeforeTransfer = [] {
        // Nothing has been sent.
        complain("stopped by signal " + std::to_string(stopSignal()) +
                 " before the transfer began");
        return kExitFailed;
    };
    std::string error;
    PortOpenFailure failure = PortOpenFailure::None;
    if (!openDevice(link, choice.device, &error, &failure)) {
        if (stopSignal() != 0)
            return stoppedBeforeTransfer();
        complain(openFailureMessage(choice, failure, error));
        return kExitUsage;
    }
    link.setPortLostHandler([](const std::string& why) { complain("port lost: " + why); });
    if (stopSignal() != 0)
        return stoppedBeforeTransfer();
    const TimeLimit limit(link, o.timeout);

    // Then the transfer, with its statuses on standard output.
    TerminalView::Setup setup;
    setup.terminal = isatty(fileno(stdout)) != 0;
    setup.utf8 = setup.terminal && utf8Terminal();
    setup.folder = backupFolder(o);
    setup.overwriteAllowed = o.yes;
    setup.recipeCount = maxRecipe;
    setup.stopStatus = [&limit] {
        return limit.reached() ? timeLimitStatus(limit.seconds()) : std::string();
    };
    TerminalView view(setup);
    PortLine line(link);
    Transfer t{line, view, Timing::production(), o.fast ? Pace::fast() : Pace::standard()};
    t.historyKeep = historyKeep(defaultConfigPath());
    t.folder = setup.folder;
    Outcome outcome = runTransfer(t, o, maxRecipe);

    // A stop that interrupted a wait outside the link (a file being opened) made that step
    // fail; the failure was the stop.
    const bool stopped = stopSignal() != 0 || limit.reached();
    if (stopped && (outcome == Outcome::Failed || outcome == Outcome::NotStarted)) {
        view.report(events::end(Ending::Stopped, Outcome::Cancelled));
        outcome = Outcome::Cancelled;
    }
    view.finish();

    // Last, what the exit status alone does not say.
    if (outcome == Outcome::Cancelled) {
        complain((limit.reached()
                      ? "time limit of " + std::to_string(limit.seconds()) + " s reached"
                      : "stopped by signal " + std::to_string(stopSignal())) +
                 "; the transfer's file is closed");
    }
    // Everything is said. What is left (closing the port as `link` goes, the runtime's exit)
    // gets a bound, so a close that waits without end cannot keep the run from ending.
    const int status = exitStatusFor(outcome);
    endWithin(kExitBound, status);
    return status;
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
        case Command::History:
            return listHistory(backupFolder(o), stdout);
        case Command::Diff:
            return diffVersionsCommand(backupFolder(o), o.versions, stdout, stderr);
        case Command::Batches:
            return batchesCommand(o, stdout, stderr);
        default:
            break;
    }

    // The recipe number is checked as the window checks it, before the port is touched.
    int maxRecipe = 0;
    if (o.command == Command::RecipesBackup || o.command == Command::CompareRecipes) {
        const RecipeNumberCheck check = checkRecipeNumber(o.maxRecipe);
        if (check.result != RecipeNumberCheck::Result::Ok) {
            complain(std::string(check.message()));
            return kExitUsage;
        }
        maxRecipe = check.value;
    }
    return runOnPort(o, maxRecipe);
}
