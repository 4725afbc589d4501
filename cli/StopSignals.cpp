#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

std::atomic<SerialLink*> g_link{nullptr};
std::atomic<int> g_signal{0};
std::atomic<bool> g_caught{false};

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
#ifdef _WIN32
    std::signal(sig, SIG_DFL);
#endif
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
        case CTRL_BREAK_EVENT:
            if (stop(event == CTRL_C_EVENT ? SIGINT : SIGBREAK))
                return TRUE;
            // The second stop ends the program at once, with the status Windows gives a
            // program that Ctrl-C ends (Wine's own default would give 0).
            ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
            return TRUE;
        default:
            return FALSE;
    }
}
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void catchStop(int sig) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Once only: the handler is taken away as it runs, so the next signal ends the program.
    // No SA_RESTART: a system call that waits is interrupted rather than resumed.
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

void ignore(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kStopSignals)
        sigaddset(&set, sig);
    return set;
}
#endif

}  // namespace

void catchStops() {
    if (g_caught.exchange(true))
        return;
#ifdef _WIN32
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    std::signal(SIGTERM, onStopSignal);
#else
    for (const int sig : kStopSignals)
        catchStop(sig);
    // A reader of our output that goes away (korvane backup | head -1) must not kill a
    // transfer halfway through a file; the transfer runs to its end, unseen.
    ignore(SIGPIPE);
    // A file-size limit (ulimit -f) makes the write fail with EFBIG instead of killing the
    // program with the file half written and no word said.
    ignore(SIGXFSZ);
#endif
}

void stopOnSignals(SerialLink& link) {
    catchStops();
    g_link.store(&link);
    // A stop that came before the link was there: the handler could not cancel it.
    if (g_signal.load() != 0)
        link.requestCancel();
}

int stopSignal() {
    return g_signal.load();
}

#ifdef _WIN32
StopSignalsBlocked::StopSignalsBlocked() = default;
StopSignalsBlocked::~StopSignalsBlocked() = default;
#else
StopSignalsBlocked::StopSignalsBlocked() {
    const sigset_t block = stopSet();
    pthread_sigmask(SIG_BLOCK, &block, &m_before);
}

StopSignalsBlocked::~StopSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}
#endif
