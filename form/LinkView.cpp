#include "form/LinkView.h"

#include "form/FormTexts.h"
#include "pc/Utf8Text.h"
#include "store/History.h"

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

bool LinkView::confirmRestore(const std::string& question, const std::filesystem::path& source) {
    // The window asks it as it asks before an overwrite; the folder is the one it shows. How
    // old the backup is follows, from its newest section file (or the recipe file).
    std::error_code ec;
    const auto made = std::filesystem::is_directory(source, ec) ? history::sectionSetTime(source)
                                                                : history::fileTime(source);
    std::string text = utf8FromEightBit(question);
    if (made) {
        const auto ago = std::chrono::duration_cast<std::chrono::minutes>(
            std::filesystem::file_time_type::clock::now() - *made);
        text += formtexts::backupMade(history::shownTime(*made), ago.count());
    }
    return m_sinks.ask(Question{QuestionKind::Restore, std::move(text), BoxIcon::Question});
}

void LinkView::showResult(const std::string& line) {
    m_sinks.result(utf8FromEightBit(line));
}
