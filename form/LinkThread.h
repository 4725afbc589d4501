#pragma once

#include "port/SerialLink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct LinkWake;

// The link thread, started with the window, and the port it owns (Com1). The window's
// thread asks for work with post(); tasks run one after the other, in the order they were
// posted, and report back through whatever they capture (the form posts to its view).
//
// Thread: post(), cancel() and stop() are for the window's thread (cancel() for any thread);
// the SerialLink handed to a task, and waitForAnswer(), belong to the link thread.
//
// Cancel: one atomic flag, the port's own, which every wait of the port looks at (a wait
// returns within about 50 ms of it) and which a question's wait looks at too. It holds until
// the task that was running when it came has ended, so a stop asked between two steps is not
// lost; the next task starts without it.
class LinkThread {
public:
    using Task = std::function<void(SerialLink&)>;

    // The port is made here, before the thread starts, so that a cancel asked at any moment
    // reaches it; from then on only the link thread uses it, and it is closed there.
    // While no task waits, the thread sleeps on its signal and, every `portLook` (when above
    // zero), looks whether the port is still there (SerialLink::lookAtPort): a port lost
    // between exchanges reaches the lost-port handler within that time, at the cost of one
    // read that does not block.
    explicit LinkThread(std::chrono::milliseconds replySilence,
                        std::chrono::milliseconds portLook = std::chrono::milliseconds{0});
    // stop().
    ~LinkThread();
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    // Runs `task` on the link thread after every task posted before it. Ignored after stop().
    void post(Task task);
    // Stops the running task at its next wait, or the next to run if none runs.
    void cancel();
    // Cancels what runs, drops what waits in the queue, closes the port on the link thread
    // and joins it. Returns within about 50 ms of the running wait's slice. Idempotent.
    void stop();

    // One answer from the window's thread, waited for on the link thread.
    class Answer {
    public:
        // Window thread (or any): gives the answer; later ones are ignored.
        void give(bool ok);
        // True once the waiting side has given up (a cancel or a stop): nobody needs the
        // answer any more, so the question is better not asked.
        bool abandoned() const;

    private:
        friend class LinkThread;
        explicit Answer(std::shared_ptr<LinkWake> wake) : m_wake(std::move(wake)) {}
        std::shared_ptr<LinkWake> m_wake;
        std::optional<bool> m_answer;  // guarded by the wake's mutex
        bool m_abandoned = false;      // guarded by the wake's mutex
    };
    // Link thread: a new answer to hand to the window's thread, then to wait for.
    std::shared_ptr<Answer> newAnswer() const;
    // Link thread: waits until `answer` has been given, or a cancel or a stop comes (false,
    // and the answer is marked abandoned).
    bool waitForAnswer(Answer& answer);

private:
    void run();

    std::shared_ptr<LinkWake> m_wake;  // the queue's and the answers' one lock and signal
    std::deque<Task> m_tasks;          // guarded by m_wake->mutex
    bool m_stopping = false;           // guarded by m_wake->mutex
    std::chrono::milliseconds m_portLook;
    SerialLink m_port;
    std::thread m_thread;
};
