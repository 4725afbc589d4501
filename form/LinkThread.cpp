#include "form/LinkThread.h"

#include <algorithm>

// The lock and the signal that the queue and the answers share: a cancel, a stop, a task and
// an answer all wake the link thread the same way, and each wait re-checks its own condition.
struct LinkWake {
    std::mutex mutex;
    std::condition_variable changed;
};

LinkThread::LinkThread(std::chrono::milliseconds replySilence, std::chrono::milliseconds portLook)
    : m_wake(std::make_shared<LinkWake>()),
      m_portLook(std::max(portLook, std::chrono::milliseconds{0})) {
    m_port.setReplySilence(replySilence);
    m_thread = std::thread([this] { run(); });
}

LinkThread::~LinkThread() {
    stop();
}

void LinkThread::post(Task task) {
    {
        std::lock_guard lock(m_wake->mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake->changed.notify_all();
}

void LinkThread::cancel() {
    {
        // Under the lock, so that a question's wait cannot miss it between its check and its
        // sleep.
        std::lock_guard lock(m_wake->mutex);
        m_port.requestCancel();
    }
    m_wake->changed.notify_all();
}

void LinkThread::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_wake->mutex);
        m_stopping = true;
        m_tasks.clear();
        m_port.requestCancel();
    }
    m_wake->changed.notify_all();
    m_thread.join();
}

void LinkThread::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_wake->mutex);
            const auto due = [this] { return m_stopping || !m_tasks.empty(); };
            if (m_portLook.count() > 0) {
                // Asleep until a task comes, waking now and then to look at the port.
                if (!m_wake->changed.wait_for(lock, m_portLook, due)) {
                    lock.unlock();
                    m_port.lookAtPort();
                    continue;
                }
            } else {
                m_wake->changed.wait(lock, due);
            }
            if (m_stopping)
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task(m_port);
        // A stop asked for this task ends with it; the port stays usable for the next.
        std::lock_guard lock(m_wake->mutex);
        if (!m_stopping)
            m_port.clearCancel();
    }
    // The port is closed on the thread that used it.
    m_port.close();
}

std::shared_ptr<LinkThread::Answer> LinkThread::newAnswer() const {
    return std::shared_ptr<Answer>(new Answer(m_wake));
}

bool LinkThread::waitForAnswer(Answer& answer) {
    std::unique_lock lock(m_wake->mutex);
    m_wake->changed.wait(
        lock, [&] { return answer.m_answer.has_value() || m_port.cancelled() || m_stopping; });
    if (answer.m_answer)
        return *answer.m_answer;
    // Given up: the question, if it has not come up yet, is not asked at all.
    answer.m_abandoned = true;
    return false;
}

void LinkThread::Answer::give(bool ok) {
    {
        std::lock_guard lock(m_wake->mutex);
        if (m_answer)
            return;
        m_answer = ok;
    }
    m_wake->changed.notify_all();
}

bool LinkThread::Answer::abandoned() const {
    std::lock_guard lock(m_wake->mutex);
    return m_abandoned;
}
