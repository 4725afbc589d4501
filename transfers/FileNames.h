#pragma once

#include <filesystem>

// The transfers' file names in the backup folder. std::filesystem joins with exactly one
// separator, so a folder at a drive root ("C:\", "/") does not get a doubled one.
std::filesystem::path sectionFilePath(const std::filesystem::path& folder, int section);  // "3.KVX"
std::filesystem::path recipeFilePath(const std::filesystem::path& folder);  // "Recipes.KVX"

// An ordinary file: not a folder, and (on Windows) not marked hidden or system.
bool isOrdinaryFile(const std::filesystem::path& path);
