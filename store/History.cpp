#include "store/History.h"

#include "pc/LocalTime.h"
#include "pc/PlainFile.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/FileNames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace history {

namespace {

constexpr int kSections = 9;
constexpr std::string_view kRecipesExtension = ".KVX";

std::tm localTime(fs::file_time_type time) {
    const auto system = std::chrono::file_clock::to_sys(time);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    return localTimeOf(seconds);
}

std::string formatted(fs::file_time_type time, const char* format) {
    const std::tm local = localTime(time);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

bool digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD HHMMSS" at the start of `name`; the rest is left in `name`.
bool takeStamp(std::string_view& name) {
    if (name.size() < 17)
        return false;
    const std::string_view s = name.substr(0, 17);
    const bool ok = digits(s.substr(0, 4)) && s[4] == '-' && digits(s.substr(5, 2)) &&
                    s[7] == '-' && digits(s.substr(8, 2)) && s[10] == ' ' &&
                    digits(s.substr(11, 6));
    if (ok)
        name.remove_prefix(17);
    return ok;
}

// Nothing, or " (k)" with k a number from 2.
bool isSuffix(std::string_view rest) {
    if (rest.empty())
        return true;
    if (rest.size() < 4 || rest.substr(0, 2) != " (" || rest.back() != ')')
        return false;
    const std::string_view k = rest.substr(2, rest.size() - 3);
    return !k.empty() && k.size() <= 6 && digits(k) && k.front() != '0';
}

// Only what stands at the name itself counts: a link is never followed, so nothing outside
// the backup folder is listed, compared or removed.
bool isFile(const fs::path& path) {
    return isPlainFile(path);
}

bool isFolder(const fs::path& path) {
    return isPlainFolder(path);
}

// Where a version's name sorts: by its time, then by its suffix (" (2)" was made after the
// name without one, " (10)" after " (9)").
std::pair<std::string, int> order(std::string_view name) {
    if (name.substr(0, std::string_view(kRecipesStem).size()) == kRecipesStem) {
        name.remove_prefix(std::string_view(kRecipesStem).size());
        name.remove_suffix(kRecipesExtension.size());
    }
    const std::string time(name.substr(0, 17));
    name.remove_prefix(std::min<std::size_t>(17, name.size()));
    int k = 1;
    if (name.size() > 3)
        k = std::atoi(std::string(name.substr(2, name.size() - 3)).c_str());
    return {time, k};
}

// The names under History that pass `isName`, newest first (the names are times, and one with
// a suffix was made after the one without). Nothing when History is a link or not a folder.
std::vector<std::string> namesUnderHistory(const fs::path& backupFolder,
                                           bool (*isName)(std::string_view)) {
    std::vector<std::string> names;
    if (!isFolder(folderOf(backupFolder)))
        return names;
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(backupFolder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isName(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return order(a) > order(b); });
    return names;
}

std::optional<std::string> fileBytes(const fs::path& file) {
    if (!isFile(file))
        return std::nullopt;
    std::string bytes;
    if (readBounded(file, bytes, texts::kMaxBackupBytes) != FileRead::Read)
        return std::nullopt;
    return bytes;
}

std::string sectionChange(const std::vector<int>& changed) {
    if (changed.empty())
        return "unchanged";
    std::string text = changed.size() == 1 ? "section " : "sections ";
    for (std::size_t i = 0; i < changed.size(); ++i)
        text += (i ? ", " : "") + std::to_string(changed[i]);
    return text + " changed";
}

}  // namespace

fs::path folderOf(const fs::path& backupFolder) {
    return backupFolder / kFolderName;
}

std::string stamp(fs::file_time_type time) {
    return formatted(time, "%Y-%m-%d %H%M%S");
}

std::string shownTime(fs::file_time_type time) {
    return formatted(time, "%Y-%m-%d %H:%M:%S");
}

bool isVersionName(std::string_view name) {
    return takeStamp(name) && isSuffix(name);
}

bool isRecipeVersionName(std::string_view name) {
    const std::string_view stem = kRecipesStem;
    if (name.size() <= stem.size() + kRecipesExtension.size() ||
        name.substr(0, stem.size()) != stem ||
        name.substr(name.size() - kRecipesExtension.size()) != kRecipesExtension)
        return false;
    name.remove_prefix(stem.size());
    name.remove_suffix(kRecipesExtension.size());
    return takeStamp(name) && isSuffix(name);
}

std::optional<fs::file_time_type> fileTime(const fs::path& file) {
    std::error_code ec;
    if (!isFile(file))
        return std::nullopt;
    const auto time = fs::last_write_time(file, ec);
    return ec ? std::nullopt : std::optional<fs::file_time_type>(time);
}

std::optional<fs::file_time_type> sectionSetTime(const fs::path& folder) {
    std::optional<fs::file_time_type> newest;
    for (int n = 1; n <= kSections; ++n) {
        const auto time = fileTime(sectionFilePath(folder, n));
        if (time && (!newest || *time > *newest))
            newest = time;
    }
    return newest;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    if (!isFile(a) || !isFile(b) || fs::file_size(a, ea) != fs::file_size(b, eb) || ea || eb)
        return false;
    ReadOnlyFile fa, fb;
    if (fa.open(a) != ReadOnlyFile::Open::Opened || fb.open(b) != ReadOnlyFile::Open::Opened)
        return false;
    std::vector<char> ba(8192), bb(8192);
    for (;;) {
        // A short read of one side is made up before the two are held side by side.
        const long long na = fa.read(ba.data(), ba.size());
        long long nb = 0;
        while (na > 0 && nb < na) {
            const long long more = fb.read(bb.data() + nb, static_cast<std::size_t>(na - nb));
            if (more <= 0)
                return false;
            nb += more;
        }
        if (na < 0)
            return false;
        if (na == 0)
            return fb.read(bb.data(), 1) == 0;
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin()))
            return false;
    }
}

std::vector<int> changedSections(const fs::path& older, const fs::path& newer) {
    std::vector<int> changed;
    for (int n = 1; n <= kSections; ++n) {
        const fs::path a = sectionFilePath(older, n);
        const fs::path b = sectionFilePath(newer, n);
        const bool bothMissing = !isFile(a) && !isFile(b);
        if (!bothMissing && !sameBytes(a, b))
            changed.push_back(n);
    }
    return changed;
}

std::vector<Version> sectionVersions(const fs::path& backupFolder) {
    std::vector<Version> out;
    if (const auto time = sectionSetTime(backupFolder))
        out.push_back({std::string(kCurrentName), backupFolder, *time, false, {}});
    for (const std::string& name : namesUnderHistory(backupFolder, isVersionName)) {
        const fs::path path = folderOf(backupFolder) / name;
        if (!isFolder(path))
            continue;
        if (const auto time = sectionSetTime(path))
            out.push_back({name, path, *time, false, {}});
    }
    return out;
}

std::vector<Version> recipeVersions(const fs::path& backupFolder) {
    std::vector<Version> out;
    const fs::path current = recipeFilePath(backupFolder);
    if (const auto time = fileTime(current))
        out.push_back({std::string(kCurrentRecipesName), current, *time, true, {}});
    for (const std::string& name : namesUnderHistory(backupFolder, isRecipeVersionName)) {
        const fs::path path = folderOf(backupFolder) / name;
        if (const auto time = fileTime(path))
            out.push_back({name, path, *time, true, {}});
    }
    return out;
}

std::vector<Version> versions(const fs::path& backupFolder) {
    std::vector<Version> sections = sectionVersions(backupFolder);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        sections[i].change =
            i + 1 == sections.size()
                ? "first"
                : sectionChange(changedSections(sections[i + 1].path, sections[i].path));
    }
    std::vector<Version> recipes = recipeVersions(backupFolder);
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        if (i + 1 == recipes.size())
            recipes[i].change = "first";
        else
            recipes[i].change = fileBytes(recipes[i].path) == fileBytes(recipes[i + 1].path)
                                    ? "unchanged"
                                    : "recipes changed";
    }
    sections.insert(sections.end(), std::make_move_iterator(recipes.begin()),
                    std::make_move_iterator(recipes.end()));
    return sections;
}

std::optional<Version> findVersion(const fs::path& backupFolder, std::string_view name) {
    for (Version& v : versions(backupFolder)) {
        if (v.name == name)
            return std::move(v);
    }
    return std::nullopt;
}

bool isFolderOrAbsent(const fs::path& path) {
    const PlainKind kind = plainKind(path);
    return kind == PlainKind::Missing || kind == PlainKind::Folder;
}

namespace {

// When a version went into History, by this PC's clock at the time: a version folder's own
// modification time is when the files were moved into it (nothing writes there after); a
// recipe version's status-change time is when it was renamed there (its modification time is
// when the recipes were read, which its name already says). Versions of equal time (or whose
// time the system does not give) keep their order by name.
using KeptTime = std::pair<int, std::chrono::nanoseconds>;

std::chrono::nanoseconds keptTime(const fs::path& path) {
    return entryChangeTime(path).value_or(std::chrono::nanoseconds::min());
}

}  // namespace

int prune(const fs::path& backupFolder, int keep, const std::string& justKept) {
    if (keep <= 0)
        return 0;
    // The version this run made stays, whatever the clocks made of the names; the others go
    // in the order they were kept, the longest kept first.
    auto inKeptOrder = [&justKept](std::vector<Version>& list) {
        std::vector<std::pair<KeptTime, std::size_t>> when;
        for (std::size_t i = 0; i < list.size(); ++i)
            when.push_back({list[i].name == justKept && !justKept.empty()
                                ? KeptTime{1, {}}
                                : KeptTime{0, keptTime(list[i].path)},
                            i});
        std::stable_sort(when.begin(), when.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<Version> sorted;
        for (const auto& w : when)
            sorted.push_back(std::move(list[w.second]));
        list = std::move(sorted);
    };
    int removed = 0;
    std::vector<Version> sections = sectionVersions(backupFolder);
    // The current set is no version under History.
    std::erase_if(sections, [](const Version& v) { return v.name == kCurrentName; });
    inKeptOrder(sections);
    for (std::size_t i = static_cast<std::size_t>(keep); i < sections.size(); ++i) {
        std::error_code ec;
        for (int n = 1; n <= kSections; ++n) {
            const fs::path file = sectionFilePath(sections[i].path, n);
            if (isFile(file))
                fs::remove(file, ec);
        }
        // Only when nothing else is in it.
        fs::remove(sections[i].path, ec);
        ++removed;
    }
    std::vector<Version> recipes = recipeVersions(backupFolder);
    std::erase_if(recipes, [](const Version& v) { return v.name == kCurrentRecipesName; });
    inKeptOrder(recipes);
    for (std::size_t i = static_cast<std::size_t>(keep); i < recipes.size(); ++i) {
        std::error_code ec;
        if (fs::remove(recipes[i].path, ec))
            ++removed;
    }
    return removed;
}

}  // namespace history
