#include "protocol/LineFile.h"

#include "report/Texts.h"

#include <system_error>

bool LineFile::open(const std::filesystem::path& path, Mode mode) {
    return m_file.open(path, mode);
}

bool LineFile::writeLine(std::string_view line) {
    if (!m_file.isOpen())
        return false;
    std::string bytes(line);
    bytes += "\r\n";
    return m_file.write(bytes);
}

bool LineFile::close() {
    return m_file.close();
}

bool BackupFile::create(const std::filesystem::path& path) {
    m_file.close();
    // Starting afresh: the file this object made goes first, so the new one is made new too.
    if (m_made && path == m_path) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    m_path = path;
    m_lineWritten = false;
    m_written = 0;
    m_failure.clear();
    m_made = m_file.open(path, LineFile::Mode::CreateNew);
    return m_made || failed(texts::kCouldNotCreate);
}

bool BackupFile::writeLine(std::string_view line) {
    // The bound a restore reads: what came past it is no backup any restore would take.
    const std::size_t bytes = line.size() + 2;
    if (bytes > m_room - m_written) {
        if (m_failure.empty())
            m_failure = texts::kBackupPassedBound;
        return false;
    }
    if (!m_file.writeLine(line))
        return failed(texts::kCouldNotWrite);
    m_written += bytes;
    if (m_lineWritten)
        return true;
    m_lineWritten = true;
    if (!m_file.close())
        return failed(texts::kCouldNotWrite);
    return m_file.open(m_path, LineFile::Mode::AppendExisting) || failed(texts::kCouldNotWrite);
}

bool BackupFile::close() {
    return m_file.close() || failed(texts::kCouldNotWrite);
}

bool BackupFile::failed(std::string_view what) {
    if (m_failure.empty())
        m_failure = texts::fileFailure(what, m_path, m_file.error());
    return false;
}
