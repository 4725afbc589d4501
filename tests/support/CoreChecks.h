#pragma once

#include "tests/support/ByteFiles.h"

#include <doctest/doctest.h>

#include <cstdio>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// What the serial core's doctest tests share beyond the files themselves: readable failures
// for bytes, lists and pairs, the check that a transfer closed its file, and the files only
// Linux offers.

namespace corechecks {

// A byte string as a C literal: printable ASCII as it is, CR, LF, TAB and every other byte as
// an escape, so a failed comparison shows exactly which byte differs.
inline std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (b >= 0x20 && b < 0x7f) {
                    out += c;
                } else {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", b);
                    out += hex;
                }
        }
    }
    return out + "\"";
}

inline std::string shown(const std::string& s) {
    return literal(s);
}
inline std::string shown(bool b) {
    return b ? "true" : "false";
}
inline std::string shown(int i) {
    return std::to_string(i);
}
// A path as its bytes; needed where a path does not turn into a std::string by itself
// (Windows keeps it as wide characters).
inline std::string shown(const std::filesystem::path& p) {
    return literal(p.string());
}
template <class A, class B>
std::string shown(const std::pair<A, B>& p) {
    return "(" + shown(p.first) + ", " + shown(p.second) + ")";
}

// Whether a file that refuses every write (/dev/full) or one that opens but fails every read
// (/proc/self/mem) is at hand. Linux has both; the cases that need them are skipped elsewhere.
// Asked of Linux alone: under Wine a path such as /proc/self/mem can reach the host's file,
// yet a test there cannot link to it.
inline bool linuxFileExists([[maybe_unused]] const char* path) {
#ifdef __linux__
    std::error_code ec;
    return std::filesystem::exists(path, ec);
#else
    return false;
#endif
}
inline bool haveDevFull() {
    return linuxFileExists("/dev/full");
}
inline bool haveProcSelfMem() {
    return linuxFileExists("/proc/self/mem");
}

// Makes a named pipe at `path` (POSIX); false where there are none.
inline bool makeFifo(const std::filesystem::path& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Windows refuses to remove or replace a file some handle still holds open, so a case that
// pulls a file away from under a running transfer is skipped there.
#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

}  // namespace corechecks

// Bytes compared as bytes and shown as a C literal when they differ (a std::string would be
// printed raw, cut at its first NUL, its CRs moving the terminal's cursor).
struct Bytes {
    std::string value;
    Bytes(std::string v) : value(std::move(v)) {}
    Bytes(const char* v) : value(v) {}
    bool operator==(const Bytes&) const = default;
};

template <>
struct doctest::StringMaker<Bytes> {
    static doctest::String convert(const Bytes& b) { return corechecks::literal(b.value).c_str(); }
};

template <class T>
struct doctest::StringMaker<std::vector<T>> {
    static doctest::String convert(const std::vector<T>& items) {
        std::string out = "{";
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? ", " : "") + corechecks::shown(static_cast<T>(items[i]));
        return (out + "}").c_str();
    }
};

template <class A, class B>
struct doctest::StringMaker<std::pair<A, B>> {
    static doctest::String convert(const std::pair<A, B>& p) {
        return corechecks::shown(p).c_str();
    }
};

// The transfer left no descriptor of this process open on `path`. Only Linux lets a test see
// that (/proc/self/fd); elsewhere this one check is left out, the rest of the case still runs.
#define CHECK_FILE_CLOSED(path)                                                \
    do {                                                                       \
        const int openHandles_ = bytefiles::openHandlesTo(path);               \
        if (openHandles_ >= 0)                                                 \
            CHECK_MESSAGE(openHandles_ == 0, "still open: ", (path).string()); \
    } while (false)
