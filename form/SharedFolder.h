#pragma once

#include <filesystem>
#include <mutex>

// The backup folder as the link thread sees it: a copy of DirBackup's current path that the
// window updates on every change, read afresh whenever a transfer builds a file path.
// Thread: any.
class SharedFolder {
public:
    void set(const std::filesystem::path& folder) {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
    }
    std::filesystem::path get() const {
        std::lock_guard lock(m_mutex);
        return m_folder;
    }

private:
    mutable std::mutex m_mutex;
    std::filesystem::path m_folder;
};
