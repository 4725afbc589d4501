#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The "New Folder" button's rule, the same in every window: the folder named in TextNewDir is
// made inside the backup folder. On success the view pauses (Timing::newFolderPause, the
// window staying live), refreshes its folder list and opens the new folder, which makes it
// the backup folder; otherwise it shows `message` in a message box and nothing changes.
struct NewFolder {
    std::filesystem::path created;  // empty when nothing was made
    std::string message;            // what to tell the user when nothing was made (UTF-8)
};

// `typedName` is TextNewDir's text as typed (UTF-8): neither trimmed nor checked, and only that
// one folder is made, so its parent must exist.
NewFolder makeNewFolder(const std::filesystem::path& backupFolder, std::string_view typedName);

// The path of a new folder `name` in `folder`: the folder, one separator unless the folder
// already ends with one (a root such as "/" or "C:\"), then the name exactly as typed.
// Unlike operator/, a name that looks absolute does not replace the folder, so whatever is
// typed stays inside the backup folder's path.
std::filesystem::path newFolderPath(const std::filesystem::path& folder, std::string_view name);
