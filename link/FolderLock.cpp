#include "FolderLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

#ifdef _WIN32

// A run that writes opens the file with no sharing at all, one that reads shares it only with
// other readers: an opening that does not fit fails with a sharing violation until the
// handles are closed, which the system does when the process ends. The last to let go
// removes the file (a removal that another opening still blocks simply fails).
FolderLock::FolderLock(const std::filesystem::path& folder, Use use)
    : m_path(folder / kFileName), m_use(use) {
    const bool shared = use == Use::Shared;
    const HANDLE h = CreateFileW(m_path.c_str(), GENERIC_READ | (shared ? 0 : GENERIC_WRITE),
                                 shared ? FILE_SHARE_READ : 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_state = GetLastError() == ERROR_SHARING_VIOLATION ? State::Busy : State::Unavailable;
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
        int fd;
        do {
            fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            m_state = State::Unavailable;
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            m_state = State::Unavailable;
            return;
        }
        int locked;
        do {
            locked = ::flock(fd, how);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            m_state = busy ? State::Busy : State::Unavailable;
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
