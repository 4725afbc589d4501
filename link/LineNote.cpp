#include "LineNote.h"

#include <fstream>
#include <ios>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path noteFolder() {
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

}  // namespace

LineNote::LineNote(const std::string& device) {
    const auto folder = noteFolder();
    if (!device.empty() && !folder.empty())
        m_path = folder / fileName(device);
}

std::string LineNote::fileName(const std::string& device) {
    std::string name = "korvane-unsettled-";
#ifndef _WIN32
    // A shared folder: each user's runs keep their own notes.
    name += std::to_string(::getuid()) + "-";
#endif
    for (const char c : device) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name;
}

bool LineNote::present() const {
    // Whatever stands at the name counts, a link included: at worst a longer wait.
    std::error_code ec;
    return !m_path.empty() && std::filesystem::symlink_status(m_path, ec).type() !=
                                  std::filesystem::file_type::not_found;
}

void LineNote::leave() const {
    if (m_path.empty() || present())
        return;
#ifdef _WIN32
    // The folder is the user's own.
    std::ofstream note(m_path, std::ios::binary);
#else
    // Made new, never through a link or over a file someone else put there.
    const int fd =
        ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#endif
}

void LineNote::remove() const {
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove(m_path, ec);
}
