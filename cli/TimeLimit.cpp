/*
 * Enforces a transfer's time limit from a watcher thread. The constructor starts the thread, and
 * watch() waits on the condition variable for the limit. When the limit passes, it cancels the
 * link and wakes the transfer thread with SIGALRM; if the transfer still has not finished after
 * the grace period, it exits the process. The destructor sets m_ended under the mutex and
 * notifies, which ends either wait early. reached() reads the shared flag under the same mutex.
 */
#include "cli/TimeLimit.h"

#include "cli/ExitStatus.h"
#include "cli/StopSignals.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <signal.h>

namespace {

// The handler does nothing, but installing it replaces SIGALRM's default action of ending the
// process, so the signal only interrupts a blocked call.
extern "C" void onWake(int) {}

// SIGALRM does nothing but interrupt the system call it arrives in (no SA_RESTART).
void wakeOnAlarm() {
    struct sigaction action {};
    action.sa_handler = onWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, nullptr);
}

}  // namespace
#endif

TimeLimit::TimeLimit(SerialLink& link, int seconds) : m_link(link), m_seconds(seconds) {
    if (m_seconds <= 0)
        return;
#ifndef _WIN32
    m_transferThread = pthread_self();
    wakeOnAlarm();
#endif
    // The new thread inherits the blocked signal mask, so stop signals reach the transfer thread
    // and never the watcher.
    const StopSignalsBlocked blocked;
    m_thread = std::thread([this] { watch(); });
}

TimeLimit::~TimeLimit() {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool TimeLimit::reached() const {
    std::lock_guard lock(m_mutex);
    return m_reached;
}

void TimeLimit::watch() {
    std::unique_lock lock(m_mutex);
    if (m_done.wait_for(lock, std::chrono::seconds(m_seconds), [this] { return m_ended; }))
        return;
    m_reached = true;
    m_link.requestCancel();
#ifndef _WIN32
    pthread_kill(m_transferThread, SIGALRM);
#endif
    if (m_done.wait_for(lock, kGrace, [this] { return m_ended; }))
        return;
    // The transfer is stuck outside the link, where no cancel reaches it.
    const std::string status = timeLimitStatus(m_seconds);
    std::fprintf(stdout, "%s\n", status.c_str());
    std::fflush(stdout);
    std::fprintf(stderr,
                 "korvane: time limit of %d s reached; the transfer did not stop, ending it\n",
                 m_seconds);
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, so both streams are flushed by hand before it.
    std::_Exit(kExitFailed);
}

std::string timeLimitStatus(int seconds) {
    return "Error - time limit of " + std::to_string(seconds) + " s reached";
}
