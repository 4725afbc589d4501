#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane::sim {

// Every byte on the line, one text line each: "<microseconds> <R|S|L> <hex>",
// R received, S sent, L lost (the other end would not take it). Buffered, so
// it must be flushed before anyone is expected to read it.
class ByteTrace {
public:
    enum class Direction : char { Received = 'R', Sent = 'S', Lost = 'L' };

    ByteTrace() = default;
    ByteTrace(const ByteTrace&) = delete;
    ByteTrace& operator=(const ByteTrace&) = delete;
    ~ByteTrace();

    bool open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }

    void record(std::int64_t micros, Direction direction, unsigned char byte);
    void flush();

private:
    std::FILE* m_file = nullptr;
    bool m_dirty = false;
};

}  // namespace korvane::sim
