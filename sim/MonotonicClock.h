/*
 * Nanoseconds on the monotonic clock, which changes to system time do not move.
 */
#pragma once

#include <cstdint>
#include <ctime>

namespace korvane::sim {

inline std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace korvane::sim
