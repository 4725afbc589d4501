#pragma once

#include <QString>

#include <filesystem>
#include <vector>

// Paths and the text a person sees or types for them.
std::filesystem::path pathFromText(const QString& text);
QString textFromPath(const std::filesystem::path& path);

// The path of a new folder `name` in `folder`: the folder, one separator unless the folder
// already ends with one (a root such as "/" or "C:\"), then the name exactly as typed.
// Unlike operator/, a name that looks absolute does not replace the folder, so whatever is
// typed stays inside the backup folder's path.
std::filesystem::path newFolderPath(const std::filesystem::path& folder, const QString& name);

// Every folder from the root of `folder` down to `folder` itself, root first.
std::vector<std::filesystem::path> foldersFromRoot(const std::filesystem::path& folder);
