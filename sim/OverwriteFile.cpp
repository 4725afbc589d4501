/*
 * Writes the bytes over the start of a file with positioned writes, retrying after signals, then
 * cuts the file to the new length.
 */
#include "sim/OverwriteFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace korvane::sim {

bool overwriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    // Cutting only after writing keeps the file from being empty in between; the new length drops
    // any longer old tail.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace korvane::sim
