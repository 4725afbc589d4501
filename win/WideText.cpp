/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows API twice per conversion, once to
 * measure and once to fill. It also rewrites line breaks so an edit control shows them.
 */
#include "win/WideText.h"

#include <windows.h>

std::wstring wideFromUtf8(std::string_view text) {
    if (text.empty())
        return {};
    // A null output buffer makes the call return only the length needed. Because the input size is
    // passed explicitly, no terminator is counted and the second call fills the string exactly.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                          nullptr, nullptr);
    return utf8;
}

std::wstring withCrLf(std::wstring_view text) {
    std::wstring out;
    // Reserves room for about one added character per 16; more breaks than that just grow the
    // string.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "\r" and a "\r\n" pair both become one "\r\n", since the "\n" after a "\r" is
        // skipped. So "a\r\nb" stays "a\r\nb" rather than gaining a second break.
        if (text[i] == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (text[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}
