#include "LinkView.h"

#include "Utf8Text.h"

LinkView::LinkView(Sinks sinks, const SharedFolder& folder)
    : m_sinks(std::move(sinks)), m_folder(folder) {}

void LinkView::setStatus(const std::string& text) {
    m_sinks.status(m_run.status(utf8FromEightBit(text)));
}

void LinkView::setFinalStatus(const std::string& status, const std::string& note) {
    m_sinks.status(m_run.finalStatus(utf8FromEightBit(status), utf8FromEightBit(note)));
}

void LinkView::setDots(bool running) {
    m_sinks.dots(running);
}

std::filesystem::path LinkView::backupFolder() {
    std::filesystem::path folder = m_folder.get();
    m_run.folderRead(folder);
    return folder;
}

bool LinkView::confirmOverwrite(const std::string& message) {
    return m_sinks.ask(
        Question{QuestionKind::Overwrite, utf8FromEightBit(message), BoxIcon::Question});
}

bool LinkView::confirmRestore(const std::string& question, const std::filesystem::path&) {
    // The window asks it as it asks before an overwrite; the folder is the one it shows.
    return m_sinks.ask(
        Question{QuestionKind::Restore, utf8FromEightBit(question), BoxIcon::Question});
}

void LinkView::showResult(const std::string& line) {
    m_sinks.result(utf8FromEightBit(line));
}
