#include "CliOptions.h"
#include "CommandRun.h"
#include "ExitStatus.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Opening and closing ports is the window's diagnostics; here the messages say it.
    // QT_LOGGING_RULES still switches it back on.
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.link.debug=false"));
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
