#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Between the bytes of the controller and of the files (one byte a character of the system's
// 8-bit code page: Latin-1 on POSIX, the ANSI code page on Windows) and the UTF-8 text the
// form hands to its views, and the mix log reader puts in its CSV. Thread: any.
std::string utf8FromEightBit(std::string_view bytes);
// A character the code page has no byte for becomes "?".
std::string eightBitFromUtf8(std::string_view text);

// Paths as text a person reads or types, UTF-8 (wide paths on Windows, the file system's own
// bytes, taken as UTF-8, elsewhere).
std::string utf8FromPath(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);
