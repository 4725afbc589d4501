/*
 * Forwards each View call to its sink, converting status and result text with fromEightBit. The
 * backup folder is read from the shared folder held by reference, which must outlive this view.
 */
#include "WindowView.h"

#include "EightBitText.h"

WindowView::WindowView(Sinks sinks, const SharedFolder& folder)
    : m_sinks(std::move(sinks)), m_folder(folder) {}

void WindowView::setStatus(const std::string& text) {
    m_sinks.status(fromEightBit(text));
}

void WindowView::setDots(bool running) {
    m_sinks.dots(running);
}

std::filesystem::path WindowView::backupFolder() {
    return m_folder.get();
}

void WindowView::showResult(const std::string& line) {
    // The result sink may be unset; result lines are then dropped.
    if (m_sinks.result)
        m_sinks.result(fromEightBit(line));
}

bool WindowView::confirmOverwrite(const std::string& message) {
    return m_sinks.confirm(message);
}
