#include "CliOptions.h"
#include "CommandRun.h"
#include "ExitStatus.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "korvane: %s\nTry 'korvane --help'.\n",
                     parsed.error.toLocal8Bit().constData());
        return kExitUsage;
    }
    return runCommand(parsed.options);
}
