#pragma once

#include <filesystem>

namespace korvane::sim {

// Something the program made on disk and must take away again when it ends.
class ScopedPath {
public:
    explicit ScopedPath(std::filesystem::path path) : m_path(std::move(path)) {}
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;
    ~ScopedPath();

    const std::filesystem::path& path() const { return m_path; }

    // A fresh folder korvane-sim-XXXXXX under $TMPDIR (or /tmp).
    static std::filesystem::path makeTempFolder();

private:
    std::filesystem::path m_path;
};

}  // namespace korvane::sim
