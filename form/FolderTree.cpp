/*
 * Builds what a folder list shows: a folder made absolute and normal, the chain of folders from
 * its root down to it, and its visible subfolders sorted by name with case set aside. openFolder
 * ties these together and gives nothing when any step fails.
 */
#include "form/FolderTree.h"

#include <algorithm>
#include <cwctype>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isHidden(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    // On Windows no folder counts as hidden by its name.
    return false;
#else
    const auto name = folder.filename().native();
    return !name.empty() && name.front() == '.';
#endif
}

// Names compared with case set aside: on Windows by their wide characters; elsewhere byte by
// byte with ASCII letters folded, which keeps UTF-8 names in the order of their characters.
bool nameBefore(const fs::path& a, const fs::path& b) {
    const fs::path::string_type left = a.filename().native();
    const fs::path::string_type right = b.filename().native();
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](auto x, auto y) {
#ifdef _WIN32
            return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
#else
            const auto fold = [](unsigned char c) {
                // Only ASCII letters are folded; bytes from 0x80 up compare unchanged.
                return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
            };
            return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
#endif
        });
}

}  // namespace

fs::path normalFolder(const fs::path& folder, std::error_code& ec) {
    fs::path normal = fs::absolute(folder, ec).lexically_normal();
    // lexically_normal keeps a trailing separator ("/a/b/../c/" becomes "/a/c/", with an empty
    // filename), so it is dropped to give "/a/c"; a bare root has no relative path and keeps its
    // separator.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

std::vector<fs::path> foldersFromRoot(const fs::path& folder) {
    std::vector<fs::path> chain;
    fs::path walk = folder;
    for (;;) {
        chain.push_back(walk);
        const fs::path up = walk.parent_path();
        // A root's parent is itself, and a relative path runs out into empty; either ends the
        // walk. "/a/c" collects "/a/c", "/a", "/".
        if (up == walk || up.empty())
            break;
        walk = up;
    }
    // Reversed so the root comes first.
    return {chain.rbegin(), chain.rend()};
}

std::optional<std::vector<fs::path>> subfoldersOf(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the listing but keeps the folders found so far.
        if (ec)
            break;
        std::error_code typeError;
        // An entry whose type cannot be read counts as no folder.
        if (it->is_directory(typeError) && !isHidden(it->path()))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end(), nameBefore);
    return found;
}

std::optional<OpenedFolder> openFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path target = normalFolder(folder, ec);
    if (ec || !fs::is_directory(target, ec))
        return std::nullopt;
    auto subfolders = subfoldersOf(target);
    if (!subfolders)
        return std::nullopt;
    return OpenedFolder{std::move(target), std::move(*subfolders)};
}
