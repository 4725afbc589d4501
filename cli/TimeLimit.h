#pragma once

#include "port/SerialLink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif

// korvane --timeout: a transfer that is still running after the limit is ended through the
// link's cancel flag, as a stop signal ends it (its file closed, the controller left as a stop
// leaves it), and reported as a failure. A system call the transfer's thread waits in (a FIFO
// being opened) is interrupted as a stop signal interrupts it (POSIX: SIGALRM, sent to that
// thread alone, with a handler that does nothing). A transfer that still does not reach its
// next step within a grace period (stuck in a file system that does not answer) ends the
// program with the same status. The watch runs on a thread of its own that takes no stop
// signal. Made on the thread that runs the transfer.
class TimeLimit {
public:
    // `seconds` <= 0: no limit, nothing runs.
    TimeLimit(SerialLink& link, int seconds);
    ~TimeLimit();  // ends the watch
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    bool reached() const;
    int seconds() const { return m_seconds; }

    static constexpr std::chrono::seconds kGrace{10};

private:
    void watch();

    SerialLink& m_link;
    const int m_seconds;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    bool m_reached = false;
#ifndef _WIN32
    pthread_t m_transferThread;
#endif
    std::thread m_thread;  // last: starts once the members above exist
};

// The final status of a transfer ended by its time limit.
std::string timeLimitStatus(int seconds);
