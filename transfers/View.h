#pragma once

#include <filesystem>
#include <string>

// What a transfer shows and asks. The window implements it with queued signals, the
// command line with lines on the terminal, the tests with a recorder. Called from the
// thread that runs the transfer.
class View {
public:
    virtual ~View() = default;

    // Replaces the whole status line. Bytes as they came (8-bit, Latin-1 when shown).
    virtual void setStatus(const std::string& text) = 0;
    // Starts or stops the progress dots (one "." every 1500 ms behind the status).
    virtual void setDots(bool running) = 0;
    // The backup folder, read afresh each time a file path is built.
    virtual std::filesystem::path backupFolder() = 0;
    // The overwrite question; true only for OK.
    virtual bool confirmOverwrite(const std::string& message) = 0;

    // The question before a restore overwrites the controller from `source` (the backup
    // folder, or the recipe file); true only for OK. Asked like the overwrite question unless
    // a view says otherwise (the command line asks nothing and names the source instead).
    virtual bool confirmRestore(const std::string& question, const std::filesystem::path& source) {
        (void)source;
        return confirmOverwrite(question);
    }

    // One line of a comparison's result ("Section 3: identical" and the like), bytes escaped
    // already. The command line prints each on a line of its own, as it prints a status; the
    // window gathers them for a dialog shown when the run has ended.
    virtual void showResult(const std::string& line) { setStatus(line); }

    // A run's final status with a note on what it left on disk. The window shows both on the
    // status line; the command line prints the note on a line of its own before the status.
    virtual void setFinalStatus(const std::string& status, const std::string& note) {
        setStatus(note.empty() ? status : status + " - " + note);
    }
};
