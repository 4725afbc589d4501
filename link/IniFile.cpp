/*
 * Reads and writes single key=value entries of an INI file, matching section and key names
 * case-blind after trimming blanks and CR. Both functions load the file as lines through
 * readLines. WriteIniValue edits that list and writes it all back with one line ending. A read
 * gives an empty string when nothing matches or the file cannot be opened.
 */
#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

std::string trimmed(std::string_view s) {
    const auto isBlank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Folds each byte through std::tolower, so equal lengths are required and only single-byte letters
// match case-blind.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "[Name]" → "Name"; anything else → nothing.
std::optional<std::string> sectionName(const std::string& line) {
    const std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // The text between '[' and the first ']' is trimmed, and anything after the ']' is ignored;
    // e.g. "[ Main ] ;x" names "Main".
    return trimmed(std::string_view(t).substr(1, close - 1));
}

// "key=value" → key; comments and other lines → nothing.
std::optional<std::string> keyName(const std::string& line) {
    const std::string t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return trimmed(std::string_view(t).substr(0, eq));
}

// Splits at LF and drops a CR before it. One CR-ended line is enough to set crlf for the whole
// file.
std::vector<std::string> readLines(const std::filesystem::path& file, bool& crlf) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    crlf = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf = true;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::filesystem::path& file) {
    bool crlf = false;
    bool inSection = false;
    for (const std::string& line : readLines(file, crlf)) {
        if (auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        if (auto k = keyName(line); k && sameName(*k, key)) {
            // The value is everything after the first '=', trimmed, so a value may itself hold
            // '='.
            std::string value = trimmed(std::string_view(line).substr(line.find('=') + 1));
            if (value.size() > kIniValueLimit) value.resize(kIniValueLimit);
            return value;
        }
    }
    return {};
}

void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::filesystem::path& file) {
    bool crlf = false;
    std::vector<std::string> lines = readLines(file, crlf);
#ifdef _WIN32
    // On Windows a new or empty file gets CRLF endings; elsewhere it gets LF.
    crlf = crlf || lines.empty();
#endif
    const std::string entry = key + "=" + value;

    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> lastInSection;
    bool inSection = false;
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (auto name = sectionName(lines[i])) {
            // Only the first header that matches is used. A later duplicate header turns inSection
            // off, so its keys are neither replaced nor added to.
            inSection = sameName(*name, section) && !sectionLine;
            if (inSection) sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection) continue;
        // Tracking the last nonblank line puts an added entry before the section's trailing blank
        // lines, or right below an empty section's header.
        if (!trimmed(lines[i]).empty()) lastInSection = i;
        if (auto k = keyName(lines[i]); k && sameName(*k, key)) {
            lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (lastInSection) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1), entry);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }

    std::ostringstream out;
    // Every line, the last one included, gets the chosen ending, so a file that had no final
    // newline gains one.
    for (const std::string& line : lines) out << line << (crlf ? "\r\n" : "\n");
    std::ofstream file_out(file, std::ios::binary | std::ios::trunc);
    file_out << out.str();
}
