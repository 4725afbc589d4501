#include "LinkView.h"

#include "Utf8Text.h"

LinkView::LinkView(Sinks sinks, const SharedFolder& folder)
    : m_sinks(std::move(sinks)), m_folder(folder) {}

void LinkView::setStatus(const std::string& text) {
    m_sinks.status(utf8FromEightBit(text));
}

void LinkView::setDots(bool running) {
    m_sinks.dots(running);
}

std::filesystem::path LinkView::backupFolder() {
    return m_folder.get();
}

bool LinkView::confirmOverwrite(const std::string& message) {
    return m_sinks.ask(
        Question{QuestionKind::Overwrite, utf8FromEightBit(message), BoxIcon::Critical});
}

bool LinkView::confirmRestore(const std::string& question, const std::filesystem::path&) {
    // The window asks it as it asks before an overwrite; the folder is the one it shows.
    return m_sinks.ask(
        Question{QuestionKind::Restore, utf8FromEightBit(question), BoxIcon::Critical});
}

void LinkView::showResult(const std::string& line) {
    m_sinks.result(utf8FromEightBit(line));
}
