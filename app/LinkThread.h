#pragma once

#include "LinkWorker.h"

#include <QThread>

#include <functional>

// The link thread, started with the program, and its worker. The GUI thread asks for work
// with post(); the worker's signals come back queued.
class LinkThread {
public:
    explicit LinkThread(LinkWorker::Setup setup);
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    LinkWorker& worker() { return *m_worker; }
    // Runs `call` on the link thread after everything posted before it.
    void post(std::function<void(LinkWorker&)> call);
    // Stops the running transfer (thread-safe, does not wait).
    void cancel();
    // Stops what runs, closes the port on its own thread, then ends and joins the thread.
    // Waits for the running transfer to see the stop (at most about 50 ms per wait).
    void stop();
    bool running() const { return m_thread.isRunning(); }

private:
    QThread m_thread;
    LinkWorker* m_worker;
};
