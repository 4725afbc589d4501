#include "TerminalView.h"

#include "ProgramArguments.h"
#include "Texts.h"

#include <algorithm>
#include <cctype>

TerminalView::TerminalView(const Setup& setup) : m_setup(setup) {
    if (m_setup.terminal)
        m_dots = std::make_unique<DotTicker>(m_setup.dotInterval, [this] { appendDot(); });
}

TerminalView::~TerminalView() {
    finish();
}

void TerminalView::setStatus(const std::string& text) {
    // An emptied status line shows nothing; printing it would only add blank lines.
    if (text.empty())
        return;
    if (!m_setup.terminal) {
        write(text + '\n');
        return;
    }
    std::lock_guard lock(m_outMutex);
    const std::string line = (m_lineOpen ? "\n" : "") + text + progressSuffix(text);
    put(line);
    m_lineOpen = true;
}

void TerminalView::setDots(bool running) {
    if (!m_dots)
        return;
    if (running)
        m_dots->start();
    else
        m_dots->stop();
}

bool TerminalView::confirmOverwrite(const std::string&) {
    if (m_setup.overwriteAllowed)
        return true;
    std::fprintf(m_setup.err,
                 "korvane: the backup file already exists in %s; give --yes to overwrite it\n",
                 pathText(m_setup.folder).c_str());
    std::fflush(m_setup.err);
    return false;
}

bool TerminalView::confirmRestore(const std::string&, const std::filesystem::path& source) {
    // Scripts are not asked; the first line says what goes into the controller.
    setStatus("Restoring from " + source.string());
    return true;
}

void TerminalView::setFinalStatus(const std::string& status, const std::string& note) {
    // The final status stays the last line, as scripts expect; the note comes just before.
    if (!note.empty())
        setStatus(note);
    setStatus(status);
}

void TerminalView::finish() {
    if (m_dots)
        m_dots->stop();
    std::lock_guard lock(m_outMutex);
    if (m_lineOpen)
        put("\n");
    m_lineOpen = false;
}

// Dots belong behind a status; before the first one there is nothing to follow.
void TerminalView::appendDot() {
    std::lock_guard lock(m_outMutex);
    if (m_lineOpen)
        put(".");
}

void TerminalView::write(const std::string& bytes) {
    std::lock_guard lock(m_outMutex);
    put(bytes);
}

void TerminalView::put(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), m_setup.out);
    std::fflush(m_setup.out);
}

// "Recipe 12" becomes "Recipe 12 of 20" on the terminal during a recipe backup.
std::string TerminalView::progressSuffix(const std::string& status) const {
    const std::string_view prefix = texts::kRecipe;
    if (m_setup.recipeCount <= 0 || status.size() <= prefix.size() ||
        status.compare(0, prefix.size(), prefix) != 0)
        return {};
    const bool number = std::all_of(status.begin() + static_cast<long>(prefix.size()), status.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    return number ? " of " + std::to_string(m_setup.recipeCount) : std::string();
}
