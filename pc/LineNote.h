#pragma once

#include <filesystem>
#include <string>

// A note that a run on one serial device may have left a command whose answer is still on its
// way: it was stopped, killed, or ended waiting for an answer. The next run on that device, in
// this program or another of the same user, sees it and lets the line go quiet for longer
// before its first command. One small empty file per device, named after the device, in the
// user's own folder: $XDG_RUNTIME_DIR/korvane, else $XDG_CACHE_HOME/korvane or
// ~/.cache/korvane on Linux and other POSIX systems, %LOCALAPPDATA%\Korvane on Windows. Never
// a folder other users share, so nobody else can leave a note that costs this user's runs
// their long wait, nor one this user cannot take away.
//
// The folder is made when missing (0700 on POSIX) and used only when it is a real folder of
// this user's (not a link; on POSIX owned by the user and writable by nobody else); a note is
// only an ordinary file of that name: a link or anything else there counts for nothing, and
// is never followed. Without a usable folder no note is kept.
//
// Every call is quick (a few file-system steps) and reports no error: a note that cannot be
// left costs the next run its long wait, never a transfer. Thread: the one that owns it.
class LineNote {
public:
    explicit LineNote(const std::string& device);
    ~LineNote();
    LineNote(const LineNote&) = delete;
    LineNote& operator=(const LineNote&) = delete;

    bool present() const;
    void leave() const;
    void remove() const;

    // Where the note lives; empty when no note can be kept.
    const std::filesystem::path& path() const { return m_path; }

    // The file name for `device`: "unsettled-", then its letters and digits, every other
    // character as '_'.
    static std::string fileName(const std::string& device);
    // The user's folder for notes as the environment names it (made or not); empty when the
    // environment names none.
    static std::filesystem::path folder();

private:
    std::filesystem::path m_path;
#ifndef _WIN32
    int m_folder = -1;  // the folder, opened once without following a link
    std::string m_name;
#endif
};
