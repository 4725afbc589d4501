#include "pc/LineNote.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

fs::path fromEnvironment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

// A real folder: not a link or another reparse point, which could lead anywhere.
bool realFolder(const fs::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

fs::path LineNote::folder() {
    // The user's local application data: not roaming, so a note stays with the PC whose
    // port it is about.
    if (fs::path local = fromEnvironment(L"LOCALAPPDATA"); local.is_absolute())
        return local / L"Korvane";
    const fs::path profile = fromEnvironment(L"USERPROFILE");
    return profile.is_absolute() ? profile / L"AppData" / L"Local" / L"Korvane" : fs::path();
}

LineNote::LineNote(const std::string& device) {
    const fs::path notes = folder();
    if (device.empty() || notes.empty())
        return;
    ::CreateDirectoryW(notes.c_str(), nullptr);
    if (realFolder(notes))
        m_path = notes / fileName(device);
}

LineNote::~LineNote() = default;

bool LineNote::present() const {
    if (m_path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(m_path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

void LineNote::leave() const {
    if (m_path.empty())
        return;
    // Made new; whatever stands at the name already (a link included) is left as it is.
    const HANDLE h = ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
}

void LineNote::remove() const {
    // A link at the name goes itself; what it points to stays.
    if (!m_path.empty())
        ::DeleteFileW(m_path.c_str());
}

#else

namespace {

fs::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? fs::path(value) : fs::path();
}

}  // namespace

fs::path LineNote::folder() {
    // The runtime folder is the user's alone (0700, the user's own); the cache folder where
    // a session has none (a cron job, a login over ssh without one).
    if (fs::path runtime = fromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime / "korvane";
    if (fs::path cache = fromEnvironment("XDG_CACHE_HOME"); !cache.empty())
        return cache / "korvane";
    const fs::path home = fromEnvironment("HOME");
    return home.empty() ? fs::path() : home / ".cache" / "korvane";
}

LineNote::LineNote(const std::string& device) {
    const fs::path notes = folder();
    if (device.empty() || notes.empty())
        return;
    // The folder and any missing one above it (~/.cache), for this user alone.
    std::error_code ec;
    if (!fs::exists(notes.parent_path(), ec))
        ::mkdir(notes.parent_path().c_str(), 0700);
    ::mkdir(notes.c_str(), 0700);
    const int fd = ::open(notes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // Only a folder nobody else can put a note into, or take one from.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return;
    }
    m_folder = fd;
    m_name = fileName(device);
    m_path = notes / m_name;
}

LineNote::~LineNote() {
    if (m_folder >= 0)
        ::close(m_folder);
}

bool LineNote::present() const {
    if (m_folder < 0)
        return false;
    struct stat st {};
    return ::fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
}

void LineNote::leave() const {
    if (m_folder < 0)
        return;
    // Made new, never through a link or over anything already there.
    const int fd = ::openat(m_folder, m_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void LineNote::remove() const {
    // A link at the name goes itself; what it points to stays.
    if (m_folder >= 0)
        ::unlinkat(m_folder, m_name.c_str(), 0);
}

#endif

std::string LineNote::fileName(const std::string& device) {
    std::string name = "unsettled-";
    for (const char c : device) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name;
}
