#include "CliOptions.h"
#include "CommandRun.h"
#include "ExitStatus.h"
#include "ProgramArguments.h"
#include "StopSignals.h"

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
