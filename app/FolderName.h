#pragma once

#include <QString>

#include <filesystem>
#include <vector>

// Paths and the text a person sees or types for them.
std::filesystem::path pathFromText(const QString& text);
QString textFromPath(const std::filesystem::path& path);

// The path of a new folder `name` in `folder`, as the form's newFolderPath (NewFolder.h) makes
// it from the typed text.
std::filesystem::path newFolderPath(const std::filesystem::path& folder, const QString& name);
