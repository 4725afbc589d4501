#include "pc/FolderLock.h"

#include "pc/OwnFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

void FolderLock::fail(State state, std::string why) {
    m_state = state;
    m_failure = std::move(why);
}

#ifdef _WIN32

// A run that writes opens the file with no sharing at all, one that reads shares it only with
// other readers: an opening that does not fit fails with a sharing violation until the
// handles are closed, which the system does when the process ends. The last to let go
// removes the file (a removal that another opening still blocks simply fails).
FolderLock::FolderLock(const std::filesystem::path& folder, Use use)
    : m_path(folder / kFileName), m_use(use) {
    const bool shared = use == Use::Shared;
    const DWORD share = shared ? FILE_SHARE_READ : 0;
    // A link (reparse point) at the name is opened itself, never what it points to, and then
    // refused below.
    HANDLE h =
        CreateFileW(m_path.c_str(), GENERIC_READ | (shared ? 0 : GENERIC_WRITE), share, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // Another user's lock file that this one may only read: opened for reading with the
        // same sharing, it keeps other runs out just as well.
        h = CreateFileW(m_path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
            SetLastError(ERROR_ACCESS_DENIED);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const std::string why = lastSystemError();
        const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
        if (error == ERROR_SHARING_VIOLATION) {
            fail(State::Busy, {});
            return;
        }
        if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
            !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            fail(State::NoFolder, why);
            return;
        }
        if (error == ERROR_WRITE_PROTECT) {
            fail(State::ReadOnlyDisk, why);
            return;
        }
        fail(State::Unavailable, why);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        fail(State::Unavailable, "not an ordinary file");
        return;
    }
    m_handle = h;
    m_state = State::Held;
}

FolderLock::~FolderLock() {
    if (!m_handle)
        return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    DeleteFileW(m_path.c_str());
}

#else

namespace {

bool sameFile(int fd, const std::filesystem::path& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Opens the lock file without following a link and without waiting on a pipe: read and
// write, made when missing; where this user may not write it (another user's file, a folder
// this user may only read), for reading alone, which flock locks just as well.
int openLockFile(const std::filesystem::path& path, int& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) {
        error = fd < 0 ? errno : 0;
        return fd;
    }
    const int writeError = errno;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // No file to open for reading: what stands in the way is that none could be made.
    error = fd >= 0 ? 0 : errno == ENOENT ? writeError : errno;
    return fd;
}

bool isFolder(const std::filesystem::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// flock, not fcntl: its lock belongs to the opening, so two holders in one process exclude
// each other as two processes do. Readers hold it shared, a writer alone. The last holder
// removes the file before it lets the lock go; a run that opened the old file meanwhile
// finds, once it has the lock, that the name is no longer that file, and starts again on the
// new one.
FolderLock::FolderLock(const std::filesystem::path& folder, Use use)
    : m_path(folder / kFileName), m_use(use) {
    const int how = (use == Use::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int error = 0;
        const int fd = openLockFile(m_path, error);
        if (fd < 0) {
            if (!isFolder(folder)) {
                fail(State::NoFolder, std::strerror(error));
                return;
            }
            if (error == EROFS) {
                fail(State::ReadOnlyDisk, std::strerror(error));
                return;
            }
            fail(State::Unavailable,
                 error == ELOOP ? "a link stands at its name" : std::strerror(error));
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fail(State::Unavailable, "not an ordinary file");
            return;
        }
        int locked;
        do {
            locked = ::flock(fd, how);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK) {
                fail(State::Busy, {});
                return;
            }
            fail(State::Unavailable, std::strerror(lockError));
            return;
        }
        if (sameFile(fd, m_path)) {
            m_fd = fd;
            m_state = State::Held;
            return;
        }
        ::close(fd);
    }
    m_state = State::Busy;
}

FolderLock::~FolderLock() {
    if (m_fd < 0)
        return;
    // Removed only by a holder that is alone: a reader beside others leaves it to the last.
    if (m_use == Use::Exclusive || ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

#endif
