#pragma once

#include <filesystem>
#include <string>

// A backup folder taken by one run for itself: an operating-system lock on a small file in
// the folder, held while the object lives. Two runs (two programs, two windows, a window and
// a scheduled job) never work in one folder at once; only runs that just read (comparisons)
// may share it. The system lets the lock go when the
// process ends, however it ends, so a crashed run never blocks the next one; the file itself
// is removed when the lock is let go (on POSIX one left by a crash stays, harmless, until the
// next run takes and removes it).
// Every user who may read the folder can take the lock: a lock file another user made (and
// this one may not write) is opened for reading, which locks just as well. The lock file is
// never taken through a link, and a pipe or device at its name is refused.
// Thread: any; taking the lock never waits.
class FolderLock {
public:
    static constexpr const char* kFileName = "~korvane.lock";

    enum class State {
        Held,          // this run has the folder
        Busy,          // another run holds it
        NoFolder,      // no such folder: nothing there to read, nor to lock
        ReadOnlyDisk,  // a disk that takes no file and holds no lock file: nothing can write
                       // there, so a run that only reads needs no lock
        Unavailable,   // the lock file can be neither opened nor made (see failure())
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
    // The lock file's path.
    const std::filesystem::path& path() const { return m_path; }
    // When Unavailable: why, in the system's words ("Permission denied").
    const std::string& failure() const { return m_failure; }

private:
    void fail(State state, std::string why);

    std::filesystem::path m_path;
    Use m_use;
    State m_state = State::Unavailable;
    std::string m_failure;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
