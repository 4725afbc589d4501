#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Files as the transfers and the controller see them: bytes, no text conversion.
namespace bytefiles {

inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// How many descriptors of this process are open on `path` (Linux), or -1 where that cannot
// be seen. A transfer that returned with its file still open shows here, even where the
// system would let a second opening succeed anyway.
inline int openHandlesTo(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path fds("/proc/self/fd");
    if (!std::filesystem::is_directory(fds, ec))
        return -1;
    const auto wanted = std::filesystem::weakly_canonical(path, ec);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target == wanted)
            ++count;
    }
    return count;
}

}  // namespace bytefiles
