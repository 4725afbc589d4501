#pragma once

#include <csignal>

namespace korvane::sim {

// SIGINT and SIGTERM ask the program to stop; SIGUSR1 switches the simulated
// controller off and on. They are blocked except while waiting in ppoll(), so
// one that arrives mid-work is not missed: it ends the next wait at once.
class StopSignals {
public:
    static void install();
    static bool requested();
    // True once for every SIGUSR1 that arrived since the last call.
    static bool takePowerCycle();
    // The signal mask to wait with.
    static const sigset_t* waitMask();
};

}  // namespace korvane::sim
