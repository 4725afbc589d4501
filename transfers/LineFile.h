#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

// A transfer's text file, written as bytes one line at a time, every line ended by CR LF on
// every platform. Each line is flushed as it is written, so a failure shows at the line that
// caused it and the file holds exactly the lines written before it.
class LineFile {
public:
    enum class Mode { Create, Append };  // Create empties an existing file

    bool open(const std::filesystem::path& path, Mode mode);
    // False when the line (or its CR LF) did not reach the file.
    bool writeLine(std::string_view line);
    // False when the last bytes could not be written out.
    bool close();
    bool isOpen() const { return m_out.is_open(); }

private:
    std::ofstream m_out;
};

// A backup file as they have always been written: created (or emptied) before the first
// exchange, closed and opened again for appending right after its first line, and appended
// to from then on. The reopen is checked like every write.
class BackupFile {
public:
    bool create(const std::filesystem::path& path);
    // False when the line did not reach the file, or the file could not be reopened.
    bool writeLine(std::string_view line);
    bool close() { return m_file.close(); }

private:
    std::filesystem::path m_path;
    LineFile m_file;
    bool m_lineWritten = false;
};
