/*
 * Wraps the platform calls that make written files last: syncFile and syncFolder flush through a
 * descriptor or handle opened just for that, and replaceFile renames in one step. uniqueTag,
 * fileTimestamp and freeName build the names of temporary and kept files.
 */
#include "pc/SafeFiles.h"

#include "pc/LocalTime.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

#ifndef _WIN32
bool syncPath(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // False when opening, fsync or close fails; the descriptor is closed even after fsync failed.
    return ::close(fd) == 0 && ok;
}
#endif

}  // namespace

bool syncFile(const std::filesystem::path& file) {
#ifdef _WIN32
    // Opened for writing, since FlushFileBuffers needs a handle with write access.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(h) != 0;
    return CloseHandle(h) != 0 && ok;
#else
    return syncPath(file, O_WRONLY);
#endif
}

bool syncFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
#endif
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // WRITE_THROUGH makes the call return only once the move is on the disk, which is why
    // syncFolder has nothing to do on Windows.
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string uniqueTag() {
    // Shared by all threads of the process; fetch_add gives each call its own number even when two
    // land in the same microsecond.
    static std::atomic<unsigned> count{0};
#ifdef _WIN32
    const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto micros = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    char text[64];
    // Only the low 40 bits of the microsecond count are kept; process 4660 gives a tag beginning
    // "1234-".
    std::snprintf(text, sizeof text, "%lx-%llx-%x", pid, micros & 0xFFFFFFFFFFull,
                  count.fetch_add(1));
    return text;
}

std::string fileTimestamp() {
    const std::tm local = localNow();
    char text[32];
    // strftime returns 0 when the text does not fit, which would give an empty string; the 17
    // characters of this pattern fit in 32.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H%M%S", &local);
    return std::string(text, n);
}

std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& stem,
                               const std::string& extension) {
    std::error_code ec;
    auto candidate = folder / (stem + extension);
    // symlink_status counts a link at the name as taken, a dangling one too; a taken "log.txt"
    // gives "log (2).txt", then "log (3).txt".
    for (int k = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++k)
        candidate = folder / (stem + " (" + std::to_string(k) + ")" + extension);
    return candidate;
}
