#include "StopSignals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::atomic<SerialLink*> g_link{nullptr};
std::atomic<int> g_signal{0};

static_assert(std::atomic<bool>::is_always_lock_free,
              "requestCancel must be a lock-free store to be called from a signal handler");
static_assert(std::atomic<SerialLink*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Records the stop and asks the link to cancel. False when a stop was asked for already.
bool stop(int sig) {
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, sig))
        return false;
    if (SerialLink* link = g_link.load())
        link->requestCancel();
    return true;
}

extern "C" void onStopSignal(int sig) {
    stop(sig);
    std::signal(sig, SIG_DFL);
}

#ifdef _WIN32
#ifndef SIGBREAK
#define SIGBREAK 21
#endif

// Runs on a thread of its own that the console starts. TRUE: handled, the program goes on
// to close its file; FALSE: the default action, which ends the program at once.
BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return stop(SIGINT) ? TRUE : FALSE;
        case CTRL_BREAK_EVENT:
            return stop(SIGBREAK) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}
#endif

}  // namespace

void stopOnSignals(SerialLink& link) {
    g_link.store(&link);
#ifdef _WIN32
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    std::signal(SIGINT, onStopSignal);
#endif
    std::signal(SIGTERM, onStopSignal);
#ifdef SIGPIPE
    // A reader of our output that goes away (korvane backup | head -1) must not kill a
    // transfer halfway through a file; the transfer runs to its end, unseen.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int stopSignal() {
    return g_signal.load();
}
