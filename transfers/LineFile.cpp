/*
 * LineFile writes through one binary ofstream, so the CR LF it adds is never translated;
 * BackupFile keeps the path so that, after its first line, it can close the file and reopen it for
 * appending.
 */
#include "LineFile.h"

bool LineFile::open(const std::filesystem::path& path, Mode mode) {
    close();
    const auto how = std::ios::binary | (mode == Mode::Append ? std::ios::app : std::ios::trunc);
    // Error flags left by an earlier failed write or open would otherwise make this open report
    // failure.
    m_out.clear();
    m_out.open(path, how);
    return m_out.is_open() && m_out.good();
}

bool LineFile::writeLine(std::string_view line) {
    if (!m_out.is_open())
        return false;
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_out.write("\r\n", 2);
    m_out.flush();
    return m_out.good();
}

bool LineFile::close() {
    if (!m_out.is_open())
        return true;
    m_out.close();
    const bool ok = !m_out.fail();
    m_out.clear();
    return ok;
}

bool BackupFile::create(const std::filesystem::path& path) {
    m_path = path;
    m_lineWritten = false;
    return m_file.open(path, LineFile::Mode::Create);
}

bool BackupFile::writeLine(std::string_view line) {
    if (!m_file.writeLine(line))
        return false;
    if (m_lineWritten)
        return true;
    m_lineWritten = true;
    return m_file.close() && m_file.open(m_path, LineFile::Mode::Append);
}
