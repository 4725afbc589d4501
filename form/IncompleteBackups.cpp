/*
 * Lists the incomplete-backup folders in a backup folder, and later moves the ones the user picked
 * to a trash or deletes them. madeOf and keptFileOf match the folder and file names, and inspect
 * checks one folder and fills a row with its sections, identity and change time.
 * listIncompleteBackups sorts the matching names and keeps the rows that pass inspect.
 * tidyIncompleteBackups inspects each chosen row again and acts only when everything still
 * matches, collecting a reason for each row it leaves. On POSIX every step works relative to open
 * descriptors without following links; on Windows it uses paths, attributes and the shell.
 */
#include "form/IncompleteBackups.h"

#include "pc/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#ifdef _WIN32
// windows.h first: shellapi.h needs what it declares.
#include <windows.h>

#include <shellapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "Incomplete backup ";
// Sections are numbered by a single digit from 1 to 9, as keptFileOf accepts, and each may appear
// both whole and cut short.
constexpr int kSections = 9;
// More entries than a kept backup can hold means it is not one.
constexpr int kMostEntries = 2 * kSections;

// True only for a non-empty run of ASCII digits; the cast to unsigned char keeps isdigit defined
// for bytes above 127.
bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// "Incomplete backup 2026-12-17 140109", perhaps with " (2)" behind it (freeName): the time
// as "2026-12-17 14:01:09", or nothing when the name is no such folder's.
std::optional<std::string> madeOf(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size());
    // The date, a space and six time digits take 17 bytes, and checking the size first keeps the
    // indexing below in range.
    if (rest.size() < 17)
        return std::nullopt;
    const std::string_view date = rest.substr(0, 10);
    const std::string_view time = rest.substr(11, 6);
    // Only the shape is checked: four, two and two digits with dashes, a space, then six digits.
    if (!digits(date.substr(0, 4)) || date[4] != '-' || !digits(date.substr(5, 2)) ||
        date[7] != '-' || !digits(date.substr(8, 2)) || rest[10] != ' ' || !digits(time))
        return std::nullopt;
    const std::string_view tail = rest.substr(17);
    // A tail must be " (" then at least one digit then ")", so " ()" fails on size and anything
    // else after the time, even a lone space, rejects the name.
    if (!tail.empty() && !(tail.size() >= 4 && tail.substr(0, 2) == " (" && tail.back() == ')' &&
                           digits(tail.substr(2, tail.size() - 3))))
        return std::nullopt;
    // For example, "Incomplete backup 2026-12-17 140109 (2)" gives "2026-12-17 14:01:09"; the
    // counter is dropped.
    return std::string(date) + " " + std::string(time.substr(0, 2)) + ":" +
           std::string(time.substr(2, 2)) + ":" + std::string(time.substr(4, 2));
}

// The section a kept file holds, and whether it was cut short: "3.KVX", "3 (incomplete).KVX".
struct KeptFile {
    int section = 0;
    bool cut = false;
};
// Accepts one digit from 1 to 9 followed by exactly ".KVX" or " (incomplete).KVX", case included,
// so "3.kvx" and "10.KVX" are refused; 5 is the length of the shortest accepted form.
std::optional<KeptFile> keptFileOf(std::string_view name) {
    if (name.size() < 5 || name[0] < '1' || name[0] > '9')
        return std::nullopt;
    const std::string_view rest = name.substr(1);
    if (rest == ".KVX")
        return KeptFile{name[0] - '0', false};
    if (rest == " (incomplete).KVX")
        return KeptFile{name[0] - '0', true};
    return std::nullopt;
}

// Sorted by section so the text does not follow directory order; for example, {3 cut short, 1}
// gives "1, 3 (cut short)", and no files give "nothing".
std::string sectionsText(const std::vector<KeptFile>& files) {
    std::vector<KeptFile> sorted = files;
    std::sort(sorted.begin(), sorted.end(),
              [](const KeptFile& a, const KeptFile& b) { return a.section < b.section; });
    std::string text;
    for (const KeptFile& f : sorted) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(f.section);
        if (f.cut)
            text += " (cut short)";
    }
    return text.empty() ? std::string("nothing") : text;
}

#ifndef _WIN32

// A descriptor closed when it goes.
struct Fd {
    // Holds one descriptor and closes it on destruction; copying is deleted so no second object
    // closes it too, and inspect may assign fd after construction.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

int openFolderAt(int parent, const char* name) {
    // O_NOFOLLOW makes the open fail on a symbolic link and O_DIRECTORY on anything but a folder,
    // so only a real folder directly in parent opens.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder `name` in `parent`, opened without following a link, when it is one this
// program keeps an incomplete backup in: the user's own, holding only kept section files,
// each an ordinary file. Fills what it holds and which object it is.
bool inspect(int parent, const std::string& name, IncompleteBackup& row,
             std::vector<std::string>* files, Fd& folder) {
    // The descriptor stays in folder after return, even on failure, and is closed by its Fd;
    // tidyIncompleteBackups deletes through it later.
    folder.fd = openFolderAt(parent, name.c_str());
    if (folder.fd < 0)
        return false;
    struct stat st {};
    // A folder owned by another user is refused even when it is readable.
    if (::fstat(folder.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    row.device = static_cast<std::uint64_t>(st.st_dev);
    row.object = static_cast<std::uint64_t>(st.st_ino);
    // Seconds times 10^9 plus nanoseconds, so two changes within the same second still differ.
    row.changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and folder.fd stays open for fstatat and a later unlinkat.
    const int listed = ::dup(folder.fd);
    if (listed < 0)
        return false;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    std::vector<KeptFile> kept;
    bool ok = true;
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file == "." || file == "..")
            continue;
        const auto keptFile = keptFileOf(file);
        struct stat fst {};
        // Any one bad entry rejects the whole folder: the 19th entry, a name keptFileOf refuses, a
        // link (AT_SYMLINK_NOFOLLOW stats the link itself), anything but a regular file, or a file
        // of another owner.
        if (++entries > kMostEntries || !keptFile ||
            ::fstatat(folder.fd, file.c_str(), &fst, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(fst.st_mode) || fst.st_uid != ::geteuid()) {
            ok = false;
            break;
        }
        kept.push_back(*keptFile);
        if (files)
            files->push_back(file);
    }
    ::closedir(dir);
    if (!ok)
        return false;
    row.sections = sectionsText(kept);
    return true;
}

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

// The freedesktop trash for a folder on `device`: the user's home trash when it is on that
// disk, else the disk's own ".Trash-UID" at its top. Empty when there is none to use.
fs::path trashFor(std::uint64_t device, const fs::path& backupFolder) {
    // A path counts only when lstat, without following a link, finds a folder on the backup's
    // device owned by the user.
    const auto onDevice = [device](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
               static_cast<std::uint64_t>(st.st_dev) == device && st.st_uid == ::geteuid();
    };
    const auto makeTrash = [&](const fs::path& trash) -> bool {
        // Made for the user alone, as the trash's rules ask; an existing one must be a
        // folder of the user's own, not a link.
        for (const fs::path& p : {trash, trash / "files", trash / "info"}) {
            // EEXIST is accepted so an existing trash is reused, but onDevice still checks it, so
            // a link or another user's folder makes this fail.
            if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
            if (!onDevice(p))
                return false;
        }
        return true;
    };
    fs::path home;
    // XDG_DATA_HOME is used only when it starts with '/', else HOME/.local/share; relative or
    // empty values are ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        home = fs::path(data) / "Trash";
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        home = fs::path(h) / ".local" / "share" / "Trash";
    // The home trash is used only when its parent is on the backup's device, since a rename cannot
    // move a folder between file systems.
    if (!home.empty() && onDevice(home.parent_path()) && makeTrash(home))
        return home;
    // The top of the disk the backup folder is on.
    fs::path top = backupFolder;
    // Climbs while the parent is on the same device and owned by the user; with backups in
    // /mnt/d/b and /mnt/d a mount point, top stops at /mnt/d.
    while (top.has_parent_path() && top.parent_path() != top && onDevice(top.parent_path()))
        top = top.parent_path();
    // Named with the effective user id, for example ".Trash-1000" for uid 1000.
    const fs::path disk = top / (".Trash-" + std::to_string(::geteuid()));
    if (onDevice(top) && makeTrash(disk))
        return disk;
    // An empty path makes tidyIncompleteBackups delete instead.
    return {};
}

// Moves `name` from the open backup folder into `trash`, under a name free there, with its
// ".trashinfo" written first (so the trash can put it back). The rename moves the entry
// itself: whatever stands under that name now, nothing behind it is followed.
bool moveToTrash(int parent, const fs::path& backupFolder, const std::string& name,
                 const fs::path& trash, std::string& why) {
    // Tries name, then "name 2" up to "name 999"; O_EXCL makes creating the .trashinfo the claim
    // on a stem, so EEXIST means it is taken and the next number is tried.
    for (int n = 1; n < 1000; ++n) {
        const std::string stem = n == 1 ? name : name + " " + std::to_string(n);
        const fs::path info = trash / "info" / (stem + ".trashinfo");
        const int fd =
            ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            why = errnoText(errno);
            return false;
        }
        char when[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // Local time without a zone, in the form YYYY-MM-DDThh:mm:ss.
        std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%S", &local);
        // The path is written as the trash's rules ask, with every byte that is not plain
        // text escaped.
        std::string escaped;
        for (const unsigned char c : (backupFolder / name).string()) {
            // Letters, digits and / - _ . ~ stay as they are; every other byte becomes %XX, so a
            // space is written as %20.
            if (std::isalnum(c) || std::strchr("/-_.~", c)) {
                escaped += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof(hex), "%%%02X", c);
                escaped += hex;
            }
        }
        const std::string text =
            "[Trash Info]\nPath=" + escaped + "\nDeletionDate=" + std::string(when) + "\n";
        // Both write and fsync must succeed, so the info file is complete on disk before the
        // folder moves.
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
        ::close(fd);
        const fs::path target = trash / "files" / stem;
        // If the rename fails, the info file is unlinked so the trash keeps no record of a folder
        // that is not in it.
        if (!written || ::renameat(parent, name.c_str(), AT_FDCWD, target.c_str()) != 0) {
            why = errnoText(errno);
            ::unlink(info.c_str());
            return false;
        }
        return true;
    }
    // Reached only after all 999 stems were taken.
    why = "the trash has no free name for it";
    return false;
}

// Deletes the kept files inside the open folder, then the folder itself (which only goes
// when it is empty, and never through a link).
bool deleteKept(int parent, const std::string& name, int folder,
                const std::vector<std::string>& files, std::string& why) {
    for (const std::string& file : files) {
        // ENOENT is tolerated so a file already gone does not stop the rest; only the names
        // inspect found are unlinked, through the folder's own descriptor.
        if (::unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) {
            why = errnoText(errno);
            return false;
        }
    }
    // AT_REMOVEDIR removes only an empty folder, so a file added after inspect makes this fail and
    // leaves the folder in place.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
        why = errnoText(errno);
        return false;
    }
    return true;
}

#else  // _WIN32

bool isOwnFolder(const fs::path& p, IncompleteBackup& row) {
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    // Refusing reparse points here, and FILE_FLAG_OPEN_REPARSE_POINT below, keep a junction or
    // link from being followed; FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const HANDLE h = ::CreateFileW(
        p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok)
        return false;
    // The volume serial and the 64-bit file index identify the folder, and the last write time in
    // 100 ns units serves as changed; each is compared only with values made the same way.
    row.device = info.dwVolumeSerialNumber;
    row.object = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    row.changed =
        static_cast<std::int64_t>((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool inspect(const fs::path& folder, IncompleteBackup& row, std::vector<std::string>* files) {
    if (!isOwnFolder(folder, row))
        return false;
    std::error_code ec;
    std::vector<KeptFile> kept;
    int entries = 0;
    // directory_iterator skips "." and ".."; an iteration error ends the loop and then rejects the
    // folder.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = utf8FromPath(it->path().filename());
        const auto keptFile = keptFileOf(file);
        const DWORD attributes = ::GetFileAttributesW(it->path().c_str());
        if (++entries > kMostEntries || !keptFile || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return false;
        kept.push_back(*keptFile);
        if (files)
            files->push_back(file);
    }
    if (ec)
        return false;
    row.sections = sectionsText(kept);
    return true;
}

#endif

}  // namespace

std::vector<IncompleteBackup> listIncompleteBackups(const fs::path& backupFolder) {
    std::vector<IncompleteBackup> rows;
#ifndef _WIN32
    // Opened once so each inspect works relative to it; when it cannot be opened the list is
    // empty.
    Fd parent(::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return rows;
#endif
    std::error_code ec;
    std::vector<std::string> names;
    // An iteration error ends the scan but keeps the names already found.
    for (fs::directory_iterator it(backupFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = utf8FromPath(it->path().filename());
        if (madeOf(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The limit counts rows kept, not names seen, so folders that fail inspect do not use it
        // up.
        if (rows.size() >= kMostListed)
            break;
        IncompleteBackup row;
        row.name = name;
        // The dereference holds because names contains only names that madeOf accepted.
        row.made = *madeOf(name);
#ifndef _WIN32
        // Closed at the end of each pass; listing needs no file names, so files is null.
        Fd folder(-1);
        if (inspect(parent.fd, name, row, nullptr, folder))
            rows.push_back(std::move(row));
#else
        if (inspect(backupFolder / pathFromUtf8(name), row, nullptr))
            rows.push_back(std::move(row));
#endif
    }
    return rows;
}

TidyResult tidyIncompleteBackups(const fs::path& backupFolder,
                                 const std::vector<IncompleteBackup>& chosen, Disposal disposal) {
    TidyResult result;
    const auto leave = [&result](const std::string& name, const std::string& why) {
        result.leftAlone.push_back(name + ": " + why);
    };
#ifndef _WIN32
    Fd parent(::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // If the backup folder cannot be opened, every chosen row is left alone with the same system
    // reason.
    if (parent.fd < 0) {
        for (const IncompleteBackup& row : chosen)
            leave(row.name, errnoText(errno));
        return result;
    }
    std::optional<fs::path> trash;
    for (const IncompleteBackup& row : chosen) {
        // Looked at again: still such a folder, still the very one listed.
        IncompleteBackup now;
        std::vector<std::string> files;
        Fd folder(-1);
        // A name containing '/' could reach past the backup folder through openat, so it is
        // refused before inspect; any other difference means the folder is not the one listed.
        if (!madeOf(row.name) || row.name.find('/') != std::string::npos ||
            !inspect(parent.fd, row.name, now, &files, folder) || now.device != row.device ||
            now.object != row.object || now.changed != row.changed ||
            now.sections != row.sections) {
            leave(row.name, "changed since it was listed - left as it is");
            continue;
        }
        std::string why;
        if (disposal == Disposal::TrashElseDelete) {
            // Looked up once, for the first row's device, then reused for every later row.
            if (!trash)
                trash = trashFor(row.device, backupFolder);
            // An empty trash lets the row fall through to deletion; a failed move does not.
            if (!trash->empty()) {
                if (moveToTrash(parent.fd, backupFolder, row.name, *trash, why))
                    ++result.trashed;
                else
                    leave(row.name, "could not be moved to the trash - " + why);
                continue;
            }
        }
        // folder.fd is still the descriptor inspect checked, so the files go from that very
        // folder.
        if (deleteKept(parent.fd, row.name, folder.fd, files, why))
            ++result.deleted;
        else
            leave(row.name, "could not be deleted - " + why);
    }
#else
    for (const IncompleteBackup& row : chosen) {
        const fs::path folder = backupFolder / pathFromUtf8(row.name);
        IncompleteBackup now;
        std::vector<std::string> files;
        // Both separators are refused, as Windows takes either.
        if (!madeOf(row.name) || row.name.find_first_of("/\\") != std::string::npos ||
            !inspect(folder, now, &files) || now.device != row.device || now.object != row.object ||
            now.changed != row.changed || now.sections != row.sections) {
            leave(row.name, "changed since it was listed - left as it is");
            continue;
        }
        if (disposal == Disposal::TrashElseDelete) {
            // To the Recycle Bin, where the user can take it back from; the shell asks
            // nothing and shows nothing of its own.
            std::wstring from = folder.wstring();
            // pFrom is read as a list of paths ended by an empty one, so the path must end with a
            // double null.
            from.push_back(L'\0');
            from.push_back(L'\0');
            SHFILEOPSTRUCTW op{};
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
            // Counted only when the call returns zero and no part of it was aborted.
            if (::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted) {
                ++result.trashed;
            } else {
                leave(row.name, "could not be moved to the Recycle Bin");
            }
            continue;
        }
        std::error_code ec;
        bool gone = true;
        for (const std::string& file : files)
            gone = fs::remove(folder / pathFromUtf8(file), ec) && gone;
        // The folder itself is removed only when every file went.
        if (gone && fs::remove(folder, ec))
            ++result.deleted;
        else
            leave(row.name, "could not be deleted - " + ec.message());
    }
#endif
    return result;
}

// For example, 2 trashed and 1 deleted give "2 incomplete backups moved to the trash; 1 incomplete
// backup deleted", then each left-alone reason on a line of its own.
std::string tidySummary(const TidyResult& result) {
    std::string text;
    const auto count = [](int n) {
        return std::to_string(n) + (n == 1 ? " incomplete backup" : " incomplete backups");
    };
    if (result.trashed > 0)
        text += count(result.trashed) + " moved to the trash";
    if (result.deleted > 0)
        text += (text.empty() ? "" : "; ") + count(result.deleted) + " deleted";
    if (text.empty())
        text = "Nothing was tidied away";
    for (const std::string& why : result.leftAlone)
        text += "\n" + why;
    return text;
}
