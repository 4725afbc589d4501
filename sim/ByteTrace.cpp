/*
 * Writes one trace line per byte to a file opened by open(); until then record() does nothing, and
 * flush() calls fflush only when lines were added since the last flush.
 */
#include "sim/ByteTrace.h"

namespace korvane::sim {

ByteTrace::~ByteTrace() {
    if (m_file) {
        std::fclose(m_file);
    }
}

bool ByteTrace::open(const std::string& path) {
    m_file = std::fopen(path.c_str(), "w");
    if (m_file) {
        // Lines reach the file only when 64 KiB fill or flush() runs.
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    }
    return m_file != nullptr;
}

void ByteTrace::record(std::int64_t micros, Direction direction, unsigned char byte) {
    if (!m_file) {
        return;
    }
    std::fprintf(m_file, "%lld %c %02X\n", static_cast<long long>(micros),
                 static_cast<char>(direction), byte);
    m_dirty = true;
}

void ByteTrace::flush() {
    if (m_file && m_dirty) {
        std::fflush(m_file);
        m_dirty = false;
    }
}

}  // namespace korvane::sim
