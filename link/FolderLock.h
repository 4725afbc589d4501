#pragma once

#include <filesystem>

// A backup folder taken by one run for itself: an operating-system lock on a small file in
// the folder, held while the object lives. Two runs (two programs, two windows, a window and
// a scheduled job) never work in one folder at once; only runs that just read (comparisons)
// may share it. The system lets the lock go when the
// process ends, however it ends, so a crashed run never blocks the next one; the file itself
// is removed when the lock is let go (on POSIX one left by a crash stays, harmless, until the
// next run takes and removes it).
// Thread: any; taking the lock never waits.
class FolderLock {
public:
    static constexpr const char* kFileName = "~korvane.lock";

    enum class State {
        Held,         // this run has the folder
        Busy,         // another run holds it
        Unavailable,  // no lock file can be made there (no such folder, no right to write)
    };

    enum class Use {
        Exclusive,  // a backup or a restore: no other run in the folder meanwhile
        Shared,     // a comparison: other comparisons may read beside it, nothing else
    };

    explicit FolderLock(const std::filesystem::path& folder, Use use = Use::Exclusive);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }

private:
    std::filesystem::path m_path;
    Use m_use;
    State m_state = State::Unavailable;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
