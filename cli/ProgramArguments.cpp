/*
 * Turns the command line into 8-bit strings and converts paths to and from them. On Windows
 * everything goes through the wide API and UTF-8; elsewhere the bytes pass through unchanged.
 */
#include "cli/ProgramArguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#ifdef _WIN32

namespace {

std::string utf8(const wchar_t* text) {
    // The first call passes no buffer, so it only measures. Because the length is -1, the count
    // includes the terminating null, so n <= 1 means empty text or a failed conversion.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    // Drops the terminator that n counted. For example, "ab" gives n = 3, and the result is
    // resized to 2.
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

}  // namespace

std::vector<std::string> programArguments(int, char*[]) {
    std::vector<std::string> arguments;
    int count = 0;
    // A null result gives no arguments at all. Otherwise the array is released with LocalFree once
    // it has been copied.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    // Starting at 1 skips the program name, as the POSIX branch does.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::filesystem::path argumentPath(const std::string& text) {
    // The length is passed explicitly, so n counts no terminator and wide needs no trimming. A
    // failed conversion gives n = 0 and an empty path.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return std::filesystem::path(wide);
}

std::string pathText(const std::filesystem::path& path) {
    return utf8(path.c_str());
}

#else

std::vector<std::string> programArguments(int argc, char* argv[]) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

std::filesystem::path argumentPath(const std::string& text) {
    return std::filesystem::path(text);
}

std::string pathText(const std::filesystem::path& path) {
    return path.string();
}

#endif
