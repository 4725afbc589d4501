#pragma once

#include "tests/support/ByteFiles.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// What a backup run left in its folder: the entries with their bytes, what a failed run kept
// aside, and any temporary file that outlived the run.
namespace keptfiles {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kFolderMark = "<folder>";

// Every entry directly in `dir`, sorted by name: a file with its bytes, a folder as
// kFolderMark. Comparing two of these shows any file added, lost or changed.
inline Entries entries(const std::filesystem::path& dir) {
    Entries out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError))
            out.emplace_back(name, kFolderMark);
        else
            out.emplace_back(name, bytefiles::read(it->path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline Entries sorted(Entries items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The entries directly in `dir` whose names begin with `prefix`, sorted.
inline std::vector<std::filesystem::path> startingWith(const std::filesystem::path& dir,
                                                       const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every name at or below `dir` that begins with "~korvane" (a transfer's temporary file),
// as a path relative to `dir` with forward slashes.
inline std::vector<std::string> temporaries(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().string().rfind("~korvane", 0) == 0)
            out.push_back(std::filesystem::relative(it->path(), dir, ec).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The one temporary file directly in `dir` whose name begins with `prefix`
// ("~korvane-section-1-", "~korvane-recipes-"): a run's own, named with its run's tag. Empty
// when there is none or more than one.
inline std::filesystem::path runTemporary(const std::filesystem::path& dir,
                                          const std::string& prefix) {
    const auto found = startingWith(dir, prefix);
    return found.size() == 1 ? found.front() : std::filesystem::path();
}

// The name section n's temporary file gets in the run that named section 1's `first`.
inline std::filesystem::path sameRunSection(const std::filesystem::path& first, int n) {
    std::string name = first.filename().string();
    const std::string one = "~korvane-section-1-";
    if (name.rfind(one, 0) != 0)
        return {};
    name = "~korvane-section-" + std::to_string(n) + "-" + name.substr(one.size());
    return first.parent_path() / name;
}

// The local time `t` as the names of what a failed run keeps show it: "YYYY-MM-DD HHMMSS".
inline std::string stamp(std::time_t t) {
    const std::tm* local = std::localtime(&t);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H%M%S", local);
    return std::string(text, n);
}

// `name` is `prefix`, a time stamp, an optional " (k)" and `extension`.
inline bool isStamped(const std::string& name, const std::string& prefix,
                      const std::string& extension = {}) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    const auto quoted = [](const std::string& s) {
        return std::regex_replace(s, special, R"(\$&)");
    };
    const std::regex pattern(quoted(prefix) + R"(\d{4}-\d{2}-\d{2} \d{6}( \([0-9]+\))?)" +
                             quoted(extension));
    return std::regex_match(name, pattern);
}

}  // namespace keptfiles
