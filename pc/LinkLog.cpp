/*
 * Every message goes through writeLine, which builds the whole line before one fwrite to standard
 * error. The two switches come from the environment once each and are kept in function-local
 * statics; debug and wire drop text while theirs is off, warning writes always.
 */
#include "pc/LinkLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace linklog {

namespace {

bool switchedOn(const char* name) {
    const char* value = std::getenv(name);
    // Any non-empty value but exactly "0" switches on, so "00" or "false" count as set.
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// One write per line, so lines of two threads never interleave.
void writeLine(std::string_view category, std::string_view text) {
    std::string line;
    line.reserve(category.size() + text.size() + 3);
    line += category;
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool debugEnabled() {
    // A function-local static is initialised once, safely across threads, so a later change to the
    // variable is not seen.
    static const bool on = switchedOn("KORVANE_LINK_DEBUG");
    return on;
}

bool wireEnabled() {
    static const bool on = switchedOn("KORVANE_WIRE_TRACE");
    return on;
}

void debug(std::string_view text) {
    if (debugEnabled())
        writeLine("korvane.link", text);
}

void warning(std::string_view text) {
    writeLine("korvane.link", text);
}

void wire(std::string_view direction, std::string_view bytes) {
    if (!wireEnabled())
        return;
    static constexpr char kDigits[] = "0123456789abcdef";
    // Each byte adds a space and two lowercase hex digits: "tx" with bytes 0x1B 0x41 gives "tx 1b
    // 41", exactly 3 characters per byte as reserved.
    std::string text(direction);
    text.reserve(direction.size() + bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0f];
    }
    writeLine("korvane.link.wire", text);
}

}  // namespace linklog
