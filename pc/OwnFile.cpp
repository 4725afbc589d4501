#include "pc/OwnFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::string lastSystemError() {
#ifdef _WIN32
    const DWORD code = GetLastError();
    char text[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // The system's text ends with a line end and often a full stop; the messages add their own.
    while (n > 0 &&
           (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(text, n);
#else
    return std::strerror(errno);
#endif
}

#ifdef _WIN32

bool OwnFile::open(const std::filesystem::path& path, Mode mode) {
    close();
    m_error.clear();
    DWORD disposition = OPEN_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
        case Mode::CreateNew:
            disposition = CREATE_NEW;
            break;
        case Mode::AppendExisting:
            disposition = OPEN_EXISTING;
            // A link (reparse point) put at the name is opened itself, never its target.
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
            break;
        case Mode::Append:
            break;
    }
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fail();
        return false;
    }
    m_handle = h;
    if (mode == Mode::AppendExisting) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
            m_error = "not an ordinary file";
            CloseHandle(h);
            m_handle = nullptr;
            return false;
        }
    }
    if (mode != Mode::CreateNew) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            fail();
            CloseHandle(h);
            m_handle = nullptr;
            return false;
        }
    }
    return true;
}

bool OwnFile::write(std::string_view bytes) {
    if (!m_handle)
        return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(static_cast<HANDLE>(m_handle), bytes.data(), chunk, &written, nullptr) ||
            written == 0) {
            fail();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool OwnFile::close() {
    if (!m_handle)
        return true;
    const bool ok = CloseHandle(static_cast<HANDLE>(m_handle)) != 0;
    m_handle = nullptr;
    if (!ok)
        fail();
    return ok;
}

bool OwnFile::isOpen() const {
    return m_handle != nullptr;
}

#else

bool OwnFile::open(const std::filesystem::path& path, Mode mode) {
    close();
    m_error.clear();
    int flags = O_WRONLY | O_CLOEXEC;
    switch (mode) {
        case Mode::CreateNew:
            // O_EXCL fails on anything at the name, a dangling link included.
            flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        case Mode::AppendExisting:
            // Not blocking, so a pipe put at the name fails at once instead of waiting for a
            // reader; not following, so a link put there fails too.
            flags |= O_APPEND | O_NOFOLLOW | O_NONBLOCK;
            break;
        case Mode::Append:
            flags |= O_APPEND | O_CREAT;
            break;
    }
    // Not started again after a signal: a stop that cuts a wait in the open (a pipe the user
    // chose, with no reader) ends it as a failure, which the caller takes for the stop.
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        fail();
        return false;
    }
    if (mode == Mode::AppendExisting) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            m_error = "not an ordinary file";
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    m_fd = fd;
    return true;
}

bool OwnFile::write(std::string_view bytes) {
    if (m_fd < 0)
        return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            fail();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool OwnFile::close() {
    if (m_fd < 0)
        return true;
    const bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    if (!ok)
        fail();
    return ok;
}

bool OwnFile::isOpen() const {
    return m_fd >= 0;
}

#endif

void OwnFile::fail() {
    m_error = lastSystemError();
}
