/*
 * Collects one reply's bytes and the length of its last line end, so bytes(true) cuts off just
 * that CR or CR LF.
 */
#include "sim/Reply.h"

namespace korvane::sim {

void Reply::statusLine(std::string_view text) {
    m_bytes += text;
    m_bytes += '\r';
    m_lastLineEndLength = 1;
}

void Reply::dataLine(std::string_view text) {
    m_bytes += text;
    m_bytes += "\r\n";
    m_lastLineEndLength = 2;
}

void Reply::raw(std::string_view bytes) {
    m_bytes += bytes;
    // Empty raw bytes leave the earlier line end removable.
    if (!bytes.empty()) {
        m_lastLineEndLength = 0;
    }
}

std::string Reply::bytes(bool dropLastLineEnd) const {
    if (!dropLastLineEnd) {
        return m_bytes;
    }
    return m_bytes.substr(0, m_bytes.size() - m_lastLineEndLength);
}

}  // namespace korvane::sim
