#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// What stands at a name in a backup folder, taken as it stands: a link (a symbolic link, or on
// Windows a junction or any other reparse point) is never followed, so a folder from a USB
// stick or an e-mail cannot make this program read, move or remove anything outside itself.
// Thread: any; every call asks the file system directly and never waits on a pipe or device.
enum class PlainKind {
    Missing,  // nothing at the name
    File,     // an ordinary file
    Folder,   // a folder of its own
    Other,    // a link, a pipe, a device, a socket
};
PlainKind plainKind(const std::filesystem::path& path);

inline bool isPlainFile(const std::filesystem::path& path) {
    return plainKind(path) == PlainKind::File;
}
inline bool isPlainFolder(const std::filesystem::path& path) {
    return plainKind(path) == PlainKind::Folder;
}

// When the entry at the name itself (not followed) last changed as an entry, in nanoseconds
// since 1970 by this PC's clock: for a folder its modification time (an entry added or
// removed), for a file its status-change time (a rename counts, a copy of old bytes does not
// hide it). Nothing when the system says nothing.
std::optional<std::chrono::nanoseconds> entryChangeTime(const std::filesystem::path& path);

// A file this program only reads, opened only when an ordinary file stands at the name
// itself: a link there is not followed, and a pipe or device is refused without a wait (the
// opening does not block and the file's kind is checked on the opened handle, so a name
// swapped between the look and the opening is caught too).
class ReadOnlyFile {
public:
    enum class Open {
        Opened,
        Missing,   // nothing at the name
        NotPlain,  // a link, a pipe, a device or a folder stands there
        Failed,    // an ordinary file that cannot be opened (no right to read it)
    };

    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    Open open(const std::filesystem::path& path);
    // Up to `size` bytes into `into`: how many came, 0 at the end, -1 when the read failed.
    long long read(char* into, std::size_t size);
    void close();

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
