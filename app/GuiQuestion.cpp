#include "GuiQuestion.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

bool askOnGuiThread(QObject* guiContext, std::function<bool()> question,
                    const std::function<bool()>& stop) {
    // Only the queued call holds the promise: if Qt drops the call with its context, the
    // promise goes with it and the wait below ends as a broken promise.
    auto promise = std::make_shared<std::promise<bool>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    std::future<bool> answer = promise->get_future();
    QMetaObject::invokeMethod(
        guiContext,
        [promise = std::move(promise), abandoned, question = std::move(question)] {
            // Nobody waits any more: asking now would only puzzle the user.
            promise->set_value(abandoned->load() ? false : question());
        },
        Qt::QueuedConnection);

    using namespace std::chrono_literals;
    while (answer.wait_for(50ms) != std::future_status::ready) {
        if (stop && stop()) {
            abandoned->store(true);
            return false;
        }
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;
    }
}
