/*
 * Starts the link thread when constructed and stops it when destroyed. Work and shutdown are
 * queued to the worker, so they run on that thread in posting order. Once stop() has joined the
 * thread, the destructor deletes the worker from the calling thread.
 */
#include "LinkThread.h"

#include <QMetaObject>

LinkThread::LinkThread(LinkWorker::Setup setup) : m_worker(new LinkWorker(std::move(setup))) {
    m_thread.setObjectName(QStringLiteral("link"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

LinkThread::~LinkThread() {
    stop();
    delete m_worker;
}

void LinkThread::post(std::function<void(LinkWorker&)> call) {
    LinkWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, call = std::move(call)] { call(*worker); }, Qt::QueuedConnection);
}

void LinkThread::cancel() {
    m_worker->requestCancel();
}

void LinkThread::stop() {
    if (!m_thread.isRunning())
        return;
    m_worker->requestCancel();
    LinkWorker* worker = m_worker;
    QThread* thread = &m_thread;
    // The cancel above ends a running job early; this shutdown is queued behind it, so the port
    // closes on its own thread.
    QMetaObject::invokeMethod(
        worker,
        [worker, thread] {
            worker->shutDown();
            thread->quit();
        },
        Qt::QueuedConnection);
    // Blocks until the queued shutdown has run and the thread's event loop has ended.
    m_thread.wait();
}
