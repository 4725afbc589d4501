#pragma once

#include <ctime>

// A moment as local time, broken down, on every platform (the C library's localtime is not
// safe between threads; these two are).
inline std::tm localTimeOf(std::time_t moment) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

// The local time now.
inline std::tm localNow() {
    return localTimeOf(std::time(nullptr));
}
