#pragma once

#include "pc/OwnFile.h"
#include "report/Texts.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// A transfer's text file, written as bytes one line at a time, every line ended by CR LF on
// every platform. Each line goes to the system as it is written, so a failure shows at the
// line that caused it and the file holds exactly the lines written before it.
class LineFile {
public:
    using Mode = OwnFile::Mode;

    bool open(const std::filesystem::path& path, Mode mode);
    // False when the line (or its CR LF) did not reach the file.
    bool writeLine(std::string_view line);
    // False when the last bytes could not be written out.
    bool close();
    bool isOpen() const { return m_file.isOpen(); }
    // The system's text of the last failure.
    const std::string& error() const { return m_file.error(); }

private:
    OwnFile m_file;
};

// A backup's temporary file as backup files have always been written: made before the first
// exchange, closed and opened again for appending right after its first line, and appended to
// from then on. It is made new under its own name (never through a link or into a pipe put
// there), and the reopening takes only that ordinary file. Every step is checked.
class BackupFile {
public:
    // `room`: the most the file may hold. A line that would pass it is not written; the
    // failure then says that the controller sent more than any backup holds.
    explicit BackupFile(std::size_t room = texts::kMaxBackupBytes) : m_room(room) {}

    // Makes the file; called again (a section asked for once more), it starts it afresh.
    bool create(const std::filesystem::path& path);
    // False when the line did not reach the file, or the file could not be reopened, or the
    // line would pass the room.
    bool writeLine(std::string_view line);
    bool close();
    // What went wrong, as "could not write <file> - <the system's words>"; empty when nothing.
    const std::string& failure() const { return m_failure; }

private:
    bool failed(std::string_view what);

    std::filesystem::path m_path;
    LineFile m_file;
    bool m_made = false;
    bool m_lineWritten = false;
    std::size_t m_room;
    std::size_t m_written = 0;
    std::string m_failure;
};
