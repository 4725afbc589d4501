#pragma once

#include <csignal>

namespace korvane::sim {

// SIGINT and SIGTERM ask the program to stop. They are blocked except while
// waiting in ppoll(), so one that arrives mid-work is not missed: it ends the
// next wait at once.
class StopSignals {
public:
    static void install();
    static bool requested();
    // The signal mask to wait with.
    static const sigset_t* waitMask();
};

}  // namespace korvane::sim
