/*
 * Finds and reads the help text: candidates are help.txt beside the program, then help.txt in the
 * data folder reached through KORVANE_BIN_TO_DATA. The first ordinary file wins, and a file that
 * cannot be opened or read gives an empty string.
 */
#include "HelpFile.h"

#include "EightBitText.h"
#include "FileNames.h"
#include "FolderName.h"

#include <QCoreApplication>

#include <fstream>
#include <iterator>

std::vector<std::filesystem::path> defaultHelpFiles() {
    const std::filesystem::path programFolder =
        pathFromText(QCoreApplication::applicationDirPath());
    return {programFolder / "help.txt",
            (programFolder / KORVANE_BIN_TO_DATA / "help.txt").lexically_normal()};
}

std::optional<std::filesystem::path> findHelpFile(
    const std::vector<std::filesystem::path>& candidates) {
    for (const auto& file : candidates)
        if (isOrdinaryFile(file))
            return file;
    return std::nullopt;
}

QString readHelpText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {};
    // Written on any system: CR LF and a lone CR break lines as LF does.
    QString text = fromEightBit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the CR LF replacement, so only lone CRs remain; in the other order, CR LF would
    // become two line breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
