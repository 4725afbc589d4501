#include "LinkView.h"

#include "FormTexts.h"
#include "Utf8Text.h"

LinkView::LinkView(Sinks sinks, std::filesystem::path folder)
    : m_sinks(std::move(sinks)), m_run(std::move(folder)) {}

void LinkView::report(const RunEvent& event) {
    m_sinks.status(m_run.shown(event));
}

void LinkView::setDots(bool running) {
    m_sinks.dots(running);
}

bool LinkView::confirmOverwrite(const std::string& message) {
    // The question as the transfer asks it, then what becomes of the files it overwrites.
    return m_sinks.ask(Question{QuestionKind::Overwrite,
                                utf8FromEightBit(message) + formtexts::kKeptInHistory,
                                BoxIcon::Question});
}

bool LinkView::confirmRestore(const std::string& question, const std::filesystem::path&) {
    // The window asks it as it asks before an overwrite; the folder is the one it shows.
    return m_sinks.ask(
        Question{QuestionKind::Restore, utf8FromEightBit(question), BoxIcon::Question});
}

void LinkView::showResult(const std::string& line) {
    m_sinks.result(utf8FromEightBit(line));
}
