#pragma once

#include <string>
#include <string_view>

// Bytes in the PC's 8-bit code page (the ANSI code page on Windows, Latin-1 elsewhere) as UTF-8.
std::string mixLogUtf8(std::string_view bytes);
