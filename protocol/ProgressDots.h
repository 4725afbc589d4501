#pragma once

#include "protocol/View.h"

// The progress dots as a transfer switches them: started and stopped only when that changes
// something, so "stop them if they are running" is simply stop().
class ProgressDots {
public:
    explicit ProgressDots(View& view) : m_view(view) {}

    void start() {
        if (m_running)
            return;
        m_view.setDots(true);
        m_running = true;
    }
    void stop() {
        if (!m_running)
            return;
        m_view.setDots(false);
        m_running = false;
    }
    bool running() const { return m_running; }

private:
    View& m_view;
    bool m_running = false;
};
