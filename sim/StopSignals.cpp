/*
 * Turns SIGINT and SIGTERM into a stop flag and SIGUSR1 into a power-cycle flag. Handlers only set
 * the flags, and normal code reads them.
 */
#include "sim/StopSignals.h"

namespace korvane::sim {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
sigset_t g_waitMask;

volatile std::sig_atomic_t g_powerCycle = 0;

void onStopSignal(int) {
    g_stopRequested = 1;
}

void onPowerCycle(int) {
    g_powerCycle = 1;
}

}  // namespace

void StopSignals::install() {
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGUSR1);
    // The mask in force before this call is saved, and the three signals are then removed from the
    // saved copy, so waiting with it unblocks them only for the wait.
    sigprocmask(SIG_BLOCK, &stopSet, &g_waitMask);
    sigdelset(&g_waitMask, SIGINT);
    sigdelset(&g_waitMask, SIGTERM);
    sigdelset(&g_waitMask, SIGUSR1);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction cycle {};
    cycle.sa_handler = onPowerCycle;
    sigemptyset(&cycle.sa_mask);
    sigaction(SIGUSR1, &cycle, nullptr);
    // A vanished reader of stdout or stderr must not kill us before cleanup.
    signal(SIGPIPE, SIG_IGN);
}

bool StopSignals::requested() {
    return g_stopRequested != 0;
}

bool StopSignals::takePowerCycle() {
    if (g_powerCycle == 0)
        return false;
    // Clearing the flag makes the next call false until another SIGUSR1 arrives.
    g_powerCycle = 0;
    return true;
}

const sigset_t* StopSignals::waitMask() {
    return &g_waitMask;
}

}  // namespace korvane::sim
