#include "StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<SerialLink*> g_link{nullptr};
volatile std::sig_atomic_t g_signal = 0;

static_assert(std::atomic<bool>::is_always_lock_free,
              "requestCancel must be a lock-free store to be called from a signal handler");
static_assert(std::atomic<SerialLink*>::is_always_lock_free);

extern "C" void onStopSignal(int sig) {
    g_signal = sig;
    if (SerialLink* link = g_link.load())
        link->requestCancel();
    std::signal(sig, SIG_DFL);
}

}  // namespace

void stopOnSignals(SerialLink& link) {
    g_link.store(&link);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#ifdef SIGBREAK
    std::signal(SIGBREAK, onStopSignal);  // Ctrl-Break in a Windows console
#endif
#ifdef SIGPIPE
    // A reader of our output that goes away (korvane backup | head -1) must not kill a
    // transfer halfway through a file; the transfer runs to its end, unseen.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int stopSignal() {
    return g_signal;
}
