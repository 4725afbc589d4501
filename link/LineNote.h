#pragma once

#include <filesystem>
#include <string>

// A note, kept in the system's folder for temporary files, that a run on one serial device
// may have left a command whose answer is still on its way: it was stopped, killed, or ended
// waiting for an answer. The next run on that device, in this program or another, sees it and
// lets the line go quiet for longer before its first command. One small empty file per device
// (and, on POSIX, per user), named after the device; nothing else is kept in it.
//
// Every call is quick (one file-system step) and reports no error: a note that cannot be left
// costs the next run its long wait, never a transfer.
class LineNote {
public:
    explicit LineNote(const std::string& device);

    bool present() const;
    void leave() const;
    void remove() const;

    const std::filesystem::path& path() const { return m_path; }

    // The file name for `device`: its letters and digits, every other character as '_'.
    static std::string fileName(const std::string& device);

private:
    std::filesystem::path m_path;
};
