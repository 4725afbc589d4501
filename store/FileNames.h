#pragma once

#include <filesystem>

// The transfers' file names in the backup folder. std::filesystem joins with exactly one
// separator, so a folder at a drive root ("C:\", "/") does not get a doubled one.
std::filesystem::path sectionFilePath(const std::filesystem::path& folder, int section);  // "3.KVX"
std::filesystem::path recipeFilePath(const std::filesystem::path& folder);  // "Recipes.KVX"

// An ordinary file: not a folder, and (on Windows) not marked hidden or system.
bool isOrdinaryFile(const std::filesystem::path& path);

// True when nothing stands at `path`, or an ordinary file that may be replaced: not a folder,
// not marked read-only (Windows refuses to move a file over a read-only one, so such a file is
// refused everywhere, before anything is sent).
bool isReplaceable(const std::filesystem::path& path);
