#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Calls `tick` every `interval` on a thread of its own while started: the progress dots of
// a terminal, which must keep coming while the transfer blocks in a wait. stop() returns
// only after a tick in progress has finished, so nothing is printed behind the caller's back
// once it returns.
class DotTicker {
public:
    DotTicker(std::chrono::milliseconds interval, std::function<void()> tick);
    ~DotTicker();
    DotTicker(const DotTicker&) = delete;
    DotTicker& operator=(const DotTicker&) = delete;

    void start();
    void stop();

private:
    void run();

    const std::chrono::milliseconds m_interval;
    const std::function<void()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;  // last: starts once the members above exist
};
