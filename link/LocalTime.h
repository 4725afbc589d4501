#pragma once

#include <ctime>

// The local time now, broken down, on every platform (the C library's localtime is not safe
// between threads; these two are).
inline std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}
