#pragma once

#include "cli/DotTicker.h"
#include "protocol/View.h"
#include "report/ProgressCount.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// `text` as a terminal may show it: every control character, which a terminal would obey
// (ESC starting a sequence that retitles the window, clears the screen or moves the cursor;
// CR and BS that overwrite what was printed), becomes \xNN with its two hex digits: C0
// (0x00 to 0x1F), DEL, and C1 (0x80 to 0x9F, which terminals of 8-bit character sets obey as
// CSI, OSC and the like). On a UTF-8 terminal (`utf8`) a well-formed UTF-8 sequence stays
// whole, unless it encodes a C1 control (C2 80 to C2 9F), which such terminals obey too;
// elsewhere every byte from 0x80 to 0x9F is escaped. Every other byte stays as it is:
// printable ASCII, and bytes from 0xA0 up (Latin-1 text, shown by a UTF-8 terminal as a
// replacement mark and obeyed by none).
std::string terminalSafe(std::string_view text, bool utf8);

// The transfers' view on standard output: every status on a line of its own, as it is set,
// bytes as they are. On a terminal the line stays open so that the progress dots can follow
// the status, and progress shows its count and the time left behind the status ("Receiving
// data 3 of 9 ... about 30 s left", "Recipe 4 of 10"); elsewhere (a pipe, a file) only the
// exact status lines are written. A recipe's parameters are not shown: a line each would
// bury the recipes. The overwrite question is answered by
// --yes; without it the refusal is reported on standard error. A restore asks nothing and
// names the folder or file it restores from as its first line.
//
// A status can hold the controller's bytes and the fields of a recipe file. On a terminal
// they are shown, never obeyed: see terminalSafe().
class TerminalView final : public View {
public:
    struct Setup {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        bool terminal = false;
        bool utf8 = false;              // the terminal's character set is UTF-8
        std::filesystem::path folder;   // named when an overwrite is refused
        bool overwriteAllowed = false;  // --yes
        int recipeCount = 0;            // N of "of N"; 0: none shown
        std::chrono::milliseconds dotInterval{1500};
        // What to say instead of "Transfer stopped by user" when the stop was no user's
        // (the time limit); empty text: the stop status as it is.
        std::function<std::string()> stopStatus;
    };

    explicit TerminalView(const Setup& setup);
    ~TerminalView() override;

    // Each event on a line of its own, in the words of texts::words(); a run's end prints its
    // note first, and a stop that was no user's says so (Setup::stopStatus).
    void report(const RunEvent& event) override;
    void setDots(bool running) override;
    bool confirmOverwrite(const std::string& message) override;
    bool confirmRestore(const std::string& question, const std::filesystem::path& source) override;
    void showResult(const std::string& line) override;

    // Ends the open line on a terminal; after it the output is complete.
    void finish();

private:
    void appendDot();
    void write(const std::string& bytes);
    void put(const std::string& bytes);  // m_outMutex held
    void printLine(const std::string& text, const std::string& suffix = {});
    std::string progressSuffix(const RunEvent& event);

    const Setup m_setup;
    std::mutex m_outMutex;
    bool m_lineOpen = false;            // a terminal line waits for dots or the next status
    std::unique_ptr<DotTicker> m_dots;  // on a terminal only
    ProgressCount m_count;              // the count and time left, on a terminal only
};
