/*
 * Builds the file names of a backup folder's sections (n.KVX) and recipes, and judges whether a
 * file may be read as ordinary or moved over.
 */
#include "store/FileNames.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

std::filesystem::path sectionFilePath(const std::filesystem::path& folder, int section) {
    return folder / (std::to_string(section) + ".KVX");
}

std::filesystem::path recipeFilePath(const std::filesystem::path& folder) {
    return folder / "Recipes.KVX";
}

bool isOrdinaryFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        return false;
#endif
    return true;
}

bool isReplaceable(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a link counts as not a regular file and is
    // refused, unlike in isOrdinaryFile.
    const auto status = std::filesystem::symlink_status(path, ec);
    // A status that cannot be read also counts as absent.
    if (!std::filesystem::exists(status))
        return true;
    if (!std::filesystem::is_regular_file(status))
        return false;
    // Only the owner's write bit is checked.
    return (status.permissions() & std::filesystem::perms::owner_write) !=
           std::filesystem::perms::none;
}
