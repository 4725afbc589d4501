#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The earlier versions of a backup folder's sets. A backup that replaces a different set
// first moves the old one, by renames only, into the folder's "History": nine sections into
// "History/YYYY-MM-DD HHMMSS/" (an ordinary backup folder, restorable as it is), a recipe file
// to "History/Recipes YYYY-MM-DD HHMMSS.KVX". The name is the local time the replaced set was
// made: the newest modification time of its files. A name already taken gets " (2)", " (3)" …
// Only names of this form are ever listed or removed here; anything else under History is
// the user's.
// Thread: any; every call works on the file system directly.
namespace history {

inline constexpr const char* kFolderName = "History";
inline constexpr const char* kRecipesStem = "Recipes ";

// backupFolder / "History".
std::filesystem::path folderOf(const std::filesystem::path& backupFolder);

// The name a time gets: "YYYY-MM-DD HHMMSS", local time.
std::string stamp(std::filesystem::file_time_type time);
// The time as it is shown: "YYYY-MM-DD HH:MM:SS", local time.
std::string shownTime(std::filesystem::file_time_type time);

// "YYYY-MM-DD HHMMSS", optionally followed by " (k)".
bool isVersionName(std::string_view name);
// "Recipes YYYY-MM-DD HHMMSS.KVX", optionally with " (k)" before ".KVX".
bool isRecipeVersionName(std::string_view name);

// When the set in `folder` was made: the newest modification time of its 1.KVX … 9.KVX.
// Nothing when it holds none.
std::optional<std::filesystem::file_time_type> sectionSetTime(const std::filesystem::path& folder);
// The same for one file.
std::optional<std::filesystem::file_time_type> fileTime(const std::filesystem::path& file);

// True when both are ordinary files with the same bytes.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
// The sections 1 to 9 whose files differ between two folders; a file on one side only differs.
std::vector<int> changedSections(const std::filesystem::path& older,
                                 const std::filesystem::path& newer);

// One set of a backup folder.
struct Version {
    std::string name;            // "current", "Recipes.KVX", or its name under History
    std::filesystem::path path;  // the folder of a section set, the file of a recipe set
    std::filesystem::file_time_type time{};
    bool recipes = false;
    std::string change;  // what changed from the set before it ("section 6 changed", "first")
};

inline constexpr std::string_view kCurrentName = "current";
inline constexpr std::string_view kCurrentRecipesName = "Recipes.KVX";

// The section sets of a backup folder, newest first: the current one (when the folder holds
// any n.KVX), then every version under History that holds at least one n.KVX.
std::vector<Version> sectionVersions(const std::filesystem::path& backupFolder);
// The recipe files alike: Recipes.KVX, then the recipe versions under History.
std::vector<Version> recipeVersions(const std::filesystem::path& backupFolder);
// Both, each with what changed from the set before it, section sets first.
std::vector<Version> versions(const std::filesystem::path& backupFolder);

// The set named `name` as versions() names it; nothing when there is none such.
std::optional<Version> findVersion(const std::filesystem::path& backupFolder,
                                   std::string_view name);

// True when nothing stands at `path` or a folder of its own (not a link): History and its
// version folders must be such, so that nothing kept or removed there leaves the backup folder.
bool isFolderOrAbsent(const std::filesystem::path& path);

// Keeps the newest `keep` section versions and the newest `keep` recipe versions under
// History and removes the older ones (a version folder's n.KVX files, then the folder when
// that leaves it empty). 0 keeps all. Returns how many versions went. Newest means kept last,
// not named latest: a clock set wrong (here, or on the PC that made a version) puts a name
// anywhere. `justKept`, the version the calling run has just made, is never removed; the others
// go in the order they went into History. Nothing is listed or removed when History is a link.
int prune(const std::filesystem::path& backupFolder, int keep, const std::string& justKept = {});

}  // namespace history
