#pragma once

#include <string>
#include <string_view>

namespace korvane::sim {

// One answer as the controller sends it, so that the broken-line-end fault can
// strip the end of whichever line comes last.
class Reply {
public:
    // Status answers such as "!" or "?10" end with CR alone.
    void statusLine(std::string_view text);
    // Data lines end with CR LF like the controller's printouts.
    void dataLine(std::string_view text);
    // Bytes passed through untouched (a section's stored content).
    void raw(std::string_view bytes);

    std::string bytes(bool dropLastLineEnd) const;

private:
    std::string m_bytes;
    std::size_t m_lastLineEndLength = 0;
};

}  // namespace korvane::sim
