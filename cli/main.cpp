#include "cli/CliOptions.h"
#include "cli/CommandRun.h"
#include "cli/ExitStatus.h"
#include "cli/ProgramArguments.h"
#include "cli/StopSignals.h"

#include <clocale>
#include <cstdio>

int main(int argc, char* argv[]) {
    // First: a Ctrl-C from here on is this program's to handle, never the default action.
    catchStops();
    // The user's forms for the mix log's date and time.
    std::setlocale(LC_ALL, "");

    const ParsedArguments parsed = parseArguments(programArguments(argc, argv));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvane: %s\nTry 'korvane --help'.\n", parsed.error.c_str());
        return kExitUsage;
    }
    return runCommand(parsed.options);
}
