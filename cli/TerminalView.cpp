#include "cli/TerminalView.h"

#include "cli/ProgramArguments.h"
#include "cli/StopSignals.h"
#include "report/RunWords.h"

#include <algorithm>
#include <cctype>

TerminalView::TerminalView(const Setup& setup)
    : m_setup(setup), m_count(setup.utf8 ? "\u2026" : "...") {
    if (m_setup.terminal) {
        // The dots' thread never takes a stop signal: it belongs to the transfer's thread.
        const StopSignalsBlocked blocked;
        m_dots = std::make_unique<DotTicker>(m_setup.dotInterval, [this] { appendDot(); });
    }
}

TerminalView::~TerminalView() {
    finish();
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when none starts there
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned c = at(i);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

std::string terminalSafe(std::string_view text, bool utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (utf8) {
            if (const std::size_t length = utf8Length(text, i); length > 0) {
                // U+0080 to U+009F are C1 controls, written C2 80 to C2 9F.
                const bool control = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
                for (std::size_t k = 0; k < length; ++k) {
                    if (control)
                        escape(static_cast<unsigned char>(text[i + k]));
                    else
                        out += text[i + k];
                }
                i += length - 1;
                continue;
            }
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            escape(c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

void TerminalView::report(const RunEvent& event) {
    if (event.kind == RunEvent::Kind::Progress && event.step == Step::Parameter)
        return;
    if (event.kind == RunEvent::Kind::End) {
        // The final status stays the last line, as scripts expect; the note comes just before.
        if (!event.note.empty())
            printLine(event.note);
        if (event.ending == Ending::Stopped && m_setup.stopStatus) {
            if (std::string instead = m_setup.stopStatus(); !instead.empty()) {
                printLine(instead);
                return;
            }
        }
    }
    printLine(texts::words(event), progressSuffix(event));
}

void TerminalView::showResult(const std::string& line) {
    printLine(line);
}

void TerminalView::printLine(const std::string& text, const std::string& suffix) {
    // An emptied status line shows nothing; printing it would only add blank lines.
    if (text.empty())
        return;
    if (!m_setup.terminal) {
        write(text + '\n');
        return;
    }
    std::lock_guard lock(m_outMutex);
    const std::string line = (m_lineOpen ? "\n" : "") + terminalSafe(text, m_setup.utf8) + suffix;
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
    printLine("Restoring from " + source.string());
    return true;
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
std::string TerminalView::progressSuffix(const RunEvent& event) {
    if (!m_setup.terminal || event.kind != RunEvent::Kind::Progress)
        return {};
    if (!event.labelled && event.of > 0)
        return m_count.suffix(event);
    if (m_setup.recipeCount <= 0 || event.kind != RunEvent::Kind::Progress ||
        event.step != Step::Recipe)
        return {};
    // A recipe a file names is shown with the count only when it is a number.
    const bool number =
        !event.labelled ||
        (!event.label.empty() && std::all_of(event.label.begin(), event.label.end(),
                                             [](unsigned char c) { return std::isdigit(c) != 0; }));
    return number ? " of " + std::to_string(m_setup.recipeCount) : std::string();
}
