/*
 * Classifies and opens names without following links, in one version for Windows and one for
 * POSIX. plainKind looks at the name itself, and ReadOnlyFile::open first refuses by that look,
 * then opens without following and checks the kind again on the handle. read and close work on the
 * handle that open kept, and entryChangeTime reads a folder's modification time or a file's
 * status-change time, also without following.
 */
#include "pc/PlainFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

// What a look at the name alone says before anything is opened: nothing for an ordinary file.
std::optional<ReadOnlyFile::Open> refusedByLook(const std::filesystem::path& path) {
    // Only an ordinary file lets the opening go ahead; a folder and the Other kinds are not plain.
    switch (plainKind(path)) {
        case PlainKind::Missing:
            return ReadOnlyFile::Open::Missing;
        case PlainKind::Folder:
        case PlainKind::Other:
            return ReadOnlyFile::Open::NotPlain;
        case PlainKind::File:
            break;
    }
    return std::nullopt;
}

}  // namespace

#ifdef _WIN32

// Windows marks every kind of link (symbolic links, junctions, mount points) as a reparse
// point; the attributes of the name itself say so without following it.
PlainKind plainKind(const std::filesystem::path& path) {
    // Any failure of this query, not only a missing name, reads as Missing.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PlainKind::Missing;
    // Tested before the folder bit, so a junction, which is a folder too, counts as Other.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PlainKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PlainKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PlainKind::Other;
    return PlainKind::File;
}

ReadOnlyFile::Open ReadOnlyFile::open(const std::filesystem::path& path) {
    close();
    if (const auto refused = refusedByLook(path))
        return *refused;
    // The reparse point itself would be opened, never its target.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Any other failure, a denied access among them, is Failed.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Open::Missing
                                                                              : Open::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Checked again on the handle, so a name swapped after the look, or a handle that is no disk
    // file, is refused and closed.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        return Open::NotPlain;
    }
    m_handle = h;
    return Open::Opened;
}

long long ReadOnlyFile::read(char* into, std::size_t size) {
    if (!m_handle)
        return -1;
    DWORD got = 0;
    // At most 1 MiB per call so the size fits a DWORD; a caller that wants more reads again, and 0
    // bytes means the end.
    const DWORD want = static_cast<DWORD>(size > (1u << 20) ? (1u << 20) : size);
    if (!ReadFile(static_cast<HANDLE>(m_handle), into, want, &got, nullptr))
        return -1;
    return got;
}

std::optional<std::chrono::nanoseconds> entryChangeTime(const std::filesystem::path& path) {
    // A folder opens only with backup semantics; the link itself, never its target.
    const HANDLE h = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FILE_BASIC_INFO info{};
    // The handle is closed whether or not the query worked, before the result is looked at.
    const bool got = GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) != 0;
    CloseHandle(h);
    if (!got)
        return std::nullopt;
    const LARGE_INTEGER& at =
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? info.LastWriteTime : info.ChangeTime;
    // 100 ns steps since 1601; 1970 is 11644473600 s later.
    return std::chrono::nanoseconds((at.QuadPart - 116444736000000000LL) * 100);
}

void ReadOnlyFile::close() {
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

#else

PlainKind plainKind(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PlainKind::Missing : PlainKind::Other;
    if (S_ISREG(st.st_mode))
        return PlainKind::File;
    if (S_ISDIR(st.st_mode))
        return PlainKind::Folder;
    return PlainKind::Other;
}

ReadOnlyFile::Open ReadOnlyFile::open(const std::filesystem::path& path) {
    close();
    // A look first, so that a device is never opened at all (opening some has effects).
    if (const auto refused = refusedByLook(path))
        return *refused;
    int fd;
    do {
        // O_NOFOLLOW makes a link at the name fail with ELOOP (NotPlain below), and O_NONBLOCK
        // keeps a pipe swapped in after the look from blocking the open.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Open::Missing;
        return errno == ELOOP ? Open::NotPlain : Open::Failed;
    }
    struct stat st {};
    // O_NONBLOCK stays set on the kept descriptor; for an ordinary file it does not change how
    // reads behave.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Open::NotPlain;
    }
    m_fd = fd;
    return Open::Opened;
}

long long ReadOnlyFile::read(char* into, std::size_t size) {
    if (m_fd < 0)
        return -1;
    for (;;) {
        // Retried after a signal; otherwise the result passes through as it is: bytes read, 0 at
        // the end, -1 on failure. Unlike on Windows there is no cap per call.
        const ssize_t n = ::read(m_fd, into, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::optional<std::chrono::nanoseconds> entryChangeTime(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The same choice as on Windows: the modification time for a folder, the status-change time
    // for anything else, a link included, since lstat does not follow it.
    const struct timespec& at = S_ISDIR(st.st_mode) ? st.st_mtim : st.st_ctim;
    return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}

void ReadOnlyFile::close() {
    // A failed close is not reported; the descriptor is forgotten either way.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

#endif
