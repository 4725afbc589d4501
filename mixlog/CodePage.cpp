/*
 * Turns bytes in the PC's 8-bit code page into UTF-8. On Windows it goes through UTF-16 with the
 * system's two conversion calls; elsewhere it widens each byte as Latin-1.
 */
#include "CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::string mixLogUtf8(std::string_view bytes) {
    std::string out;
#ifdef _WIN32
    if (bytes.empty())
        return out;
    const int size = static_cast<int>(bytes.size());
    // The first call of each pair only measures, with a null buffer; the second writes into a
    // buffer sized to exactly that length.
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
#else
    // Latin-1: each byte is the code point of the same value.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // A byte of 0x80 or above takes two UTF-8 bytes: 0xE9 gives 0xC0|3 = 0xC3, then
            // 0x80|0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
#endif
    return out;
}
