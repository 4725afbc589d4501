// WriteIniValue then ReadIniValue on any file: the value written is read back, and every key
// that could be read before still reads the same.
#include "fuzz/Scratch.h"
#include "pc/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowercases ASCII only, so that names are matched case-blind when deciding which keys the write
// may have changed; bytes outside A to Z pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Strips spaces, tabs and CR at both ends. CR counts as blank so that a CRLF line split at LF
// compares like an LF line.
std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

// Every (section, key) the file holds, as the reader names them.
std::vector<std::pair<std::string, std::string>> keysOf(const std::string& content) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        // Lines are split at LF only. If the file ends without LF, its last line is still taken,
        // since end falls back to content.size().
        const std::string line = trimmed(content.substr(start, end - start));
        start = end + 1;
        // A line that opens with '[' and holds any ']' switches the section, even with text after
        // the ']'; e.g. "[ A ]x" names section "A".
        if (line.size() >= 2 && line[0] == '[' && line.find(']') != std::string::npos) {
            section = trimmed(line.substr(1, line.find(']') - 1));
            continue;
        }
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // Any other line with '=' adds its trimmed left side as a key, even an empty one.
        // Duplicates and keys before the first header (section "") are listed too.
        if (const auto eq = line.find('='); eq != std::string::npos)
            keys.emplace_back(section, trimmed(line.substr(0, eq)));
    }
    return keys;
}

}  // namespace

// Input: the section, key and value to write, then the file, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The first three NUL-ended parts are section, key and value. Input with fewer than three NULs
    // is skipped, and everything after the third NUL, NULs included, is the file.
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string::npos)
            return 0;
        parts.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    const std::string content = input.substr(start);
    const std::string& section = parts[0];
    const std::string& key = parts[1];
    const std::string& value = parts[2];
    // Names and values as the program writes them: one line each, a name that reads back
    // as itself.
    const auto oneLine = [](const std::string& s) {
        return s.find_first_of("\r\n") == std::string::npos;
    };
    // Skips inputs that the round trip is not expected to hold for: names with line breaks or
    // outer blanks, an empty key, a key that would read as a comment or header or holds '=', and a
    // section whose ']' would end its header early.
    if (!oneLine(section) || !oneLine(key) || !oneLine(value) || trimmed(section) != section ||
        trimmed(key) != key || key.empty() || key.find('=') != std::string::npos || key[0] == ';' ||
        key[0] == '#' || key[0] == '[' || section.find(']') != std::string::npos)
        return 0;

    const fs::path file = scratchFolder("ini") / "config.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // Each listed key is read before the write so that it can be compared afterwards, matched by
    // index; duplicate names just read whatever the reader gives for that name.
    const auto keys = keysOf(content);
    std::vector<std::string> before;
    for (const auto& [s, k] : keys)
        before.push_back(ReadIniValue(s, k, file));

    std::string error;
    if (!WriteIniValue(section, key, value, file, &error))
        std::abort();
    // What the read must give back is the value trimmed, then cut to kIniValueLimit characters;
    // e.g. "  7 " must read back as "7".
    std::string expected = trimmed(value);
    if (expected.size() > kIniValueLimit)
        expected.resize(kIniValueLimit);
    if (ReadIniValue(section, key, file) != expected)
        std::abort();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& [s, k] = keys[i];
        // The key just written is skipped, matched case-blind in both section and name, because
        // its value is meant to change. Every other key must read as before.
        if (lower(s) == lower(section) && lower(k) == lower(key))
            continue;
        if (ReadIniValue(s, k, file) != before[i])
            std::abort();
    }
    return 0;
}
