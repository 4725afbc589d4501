/*
 * Calls m_tick on a background thread every interval between start() and stop(), with all state
 * guarded by one mutex and one condition variable; the destructor sets m_quit and joins the
 * thread.
 */
#include "cli/DotTicker.h"

DotTicker::DotTicker(std::chrono::milliseconds interval, std::function<void()> tick)
    : m_interval(interval), m_tick(std::move(tick)), m_thread([this] { run(); }) {}

DotTicker::~DotTicker() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DotTicker::start() {
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    m_changed.notify_all();
}

void DotTicker::stop() {
    {
        // Taking the lock waits out a tick that is being printed.
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_changed.notify_all();
}

void DotTicker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_running || m_quit; });
        if (m_quit)
            return;
        auto next = std::chrono::steady_clock::now() + m_interval;
        // A timeout with the predicate still false means a tick is due. Adding the interval to
        // next keeps the schedule from drifting, and each tick runs with the lock held.
        while (!m_changed.wait_until(lock, next, [this] { return !m_running || m_quit; })) {
            m_tick();
            next += m_interval;
        }
    }
}
