#include "StopSignals.h"

namespace korvane::sim {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
sigset_t g_waitMask;

void onStopSignal(int) {
    g_stopRequested = 1;
}

}  // namespace

void StopSignals::install() {
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSet, &g_waitMask);
    sigdelset(&g_waitMask, SIGINT);
    sigdelset(&g_waitMask, SIGTERM);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A vanished reader of stdout or stderr must not kill us before cleanup.
    signal(SIGPIPE, SIG_IGN);
}

bool StopSignals::requested() {
    return g_stopRequested != 0;
}

const sigset_t* StopSignals::waitMask() {
    return &g_waitMask;
}

}  // namespace korvane::sim
