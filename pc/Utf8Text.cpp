/*
 * Converts text between the system's eight-bit code page and UTF-8, and paths to and from UTF-8
 * strings. On Windows each eight-bit conversion passes through UTF-16 with the system's converters
 * and the ANSI code page; elsewhere the eight-bit side is Latin-1, converted byte by byte here.
 * The path conversions copy the bytes of a u8string to or from a plain string.
 */
#include "pc/Utf8Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>

namespace {

#ifdef _WIN32
std::wstring wide(std::string_view text, UINT codePage) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // Two passes: the call with no buffer returns the number of UTF-16 units needed, and the
    // second call fills a string of exactly that length.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), length);
    return out;
}

std::string narrow(const std::wstring& text, UINT codePage) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The ANSI code page has no byte for some characters: "?" stands in for them.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    // Sized in two passes as in wide(); CP_UTF8 must be given a null default character, so the "?"
    // is passed only for the ANSI code page.
    const int length =
        WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, fallback, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), length, fallback, nullptr);
    return out;
}
#endif

}  // namespace

std::string utf8FromEightBit(std::string_view bytes) {
#ifdef _WIN32
    return narrow(wide(bytes, CP_ACP), CP_UTF8);
#else
    // Latin-1: each byte is the code point of the same value.
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // The two-byte form of a code point from 0x80 to 0xFF: byte 0xE9 gives 0xC0 | 3 =
            // 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
#endif
}

std::string eightBitFromUtf8(std::string_view text) {
#ifdef _WIN32
    return narrow(wide(text, CP_UTF8), CP_ACP);
#else
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length of the sequence from its first byte; a stray byte counts as one.
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0)
            length = 4, code = lead & 0x07;
        else if (lead >= 0xE0)
            length = 3, code = lead & 0x0F;
        else if (lead >= 0xC0)
            length = 2, code = lead & 0x1F;
        // Takes six bits from each following byte: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9. A sequence cut short by the end of the text takes only the bytes that are there.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // A cut-short sequence, a lone continuation byte (0x80 to 0xBF), or a code point above
        // 0xFF becomes one "?", and the whole sequence is skipped; E2 82 AC gives 0x20AC, so "?".
        const bool whole = i + length <= text.size() && (lead < 0x80 || lead >= 0xC0);
        out += whole && code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
#endif
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
