#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// What the folder list shows, the same in every window: the chain of folders from the root
// down to the open one, then the open folder's subfolders.
// Thread: any; each call reads the file system directly.

// Absolute, without "." and ".." and without a trailing separator except at a root, but with
// the names the user went through (a symbolic link stays a folder of its parent, as it was
// opened).
std::filesystem::path normalFolder(const std::filesystem::path& folder, std::error_code& ec);

// Every folder from the root of `folder` down to `folder` itself, root first.
std::vector<std::filesystem::path> foldersFromRoot(const std::filesystem::path& folder);

// The subfolders of `folder` sorted by name with case set aside, or nothing when it cannot be
// listed. On POSIX systems folders whose names start with "." are hidden, as file managers
// hide them.
std::optional<std::vector<std::filesystem::path>> subfoldersOf(const std::filesystem::path& folder);

// A folder the list can open: made normal, and with its subfolders listed.
struct OpenedFolder {
    std::filesystem::path path;
    std::vector<std::filesystem::path> subfolders;
};

// `folder` made normal with its subfolders, or nothing when it is no folder or cannot be
// listed (the list then stays where it was).
std::optional<OpenedFolder> openFolder(const std::filesystem::path& folder);
