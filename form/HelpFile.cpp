/*
 * Finds and loads the help text. defaultHelpFiles builds the candidate paths in search order, and
 * findHelpFile returns the first one that isOrdinaryFile accepts. readHelpText then reads that
 * file whole, turns every line break into a single LF and passes the result through
 * utf8FromEightBit.
 */
#include "form/HelpFile.h"

#include "pc/Utf8Text.h"
#include "store/FileNames.h"

#include <fstream>
#include <iterator>

std::vector<std::filesystem::path> defaultHelpFiles(const std::filesystem::path& programFolder) {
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

std::string readHelpText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened and a read that fails part way both give an empty string.
    if (!in)
        return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {};
    // Written on any system: CR LF and a lone CR break lines as LF does.
    std::string lines;
    lines.reserve(bytes.size());
    // For example, the bytes "a\r\nb\rc\n" become "a\nb\nc\n": each CR is written as LF, and an LF
    // right after it is skipped by advancing i once more.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            lines += bytes[i];
            continue;
        }
        lines += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return utf8FromEightBit(lines);
}
