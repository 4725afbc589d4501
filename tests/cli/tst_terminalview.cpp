/*
 * Tests TerminalView, which turns run events into status lines written to an output and an error
 * FILE*, and terminalSafe, which escapes control bytes. Each test points a Setup at CapturedFile
 * temporaries, drives the view through report, setDots, showResult or confirmOverwrite, and ends
 * it with finish() or by leaving its scope before comparing the captured bytes. The terminal flag
 * chooses the form of the output. Off a terminal each status is one short line with the bytes left
 * as they are; on a terminal the view adds counts, time left and animated dots, and escapes
 * control characters.
 */
#include "cli/TerminalView.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A FILE* the view writes to, read back as bytes (binary, so Windows translates nothing).
class CapturedFile {
public:
    // m_dir is declared before m_file, and members are built in declaration order, so the folder
    // exists when the file is opened in it; "w+b" allows the file to be read back.
    CapturedFile() : m_file(std::fopen((m_dir.path() / "captured").string().c_str(), "w+b")) {}
    ~CapturedFile() {
        if (m_file)
            std::fclose(m_file);
    }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    std::FILE* get() const { return m_file; }
    // Flushes first, so everything the view has written is counted. After reading, it seeks back
    // to the end so the view's next writes still append.
    std::string text() const {
        std::fflush(m_file);
        const long end = std::ftell(m_file);
        std::string out(static_cast<std::size_t>(end), '\0');
        std::rewind(m_file);
        const std::size_t got = std::fread(out.data(), 1, out.size(), m_file);
        std::fseek(m_file, 0, SEEK_END);
        out.resize(got);
        return out;
    }

private:
    TempDir m_dir;
    std::FILE* m_file;
};

// A 10 ms dot interval lets the dot tests see several dots within tens of milliseconds.
TerminalView::Setup setupFor(const CapturedFile& out, const CapturedFile& err, bool terminal) {
    TerminalView::Setup s;
    s.out = out.get();
    s.err = err.get();
    s.terminal = terminal;
    s.folder = "backups";
    s.dotInterval = 10ms;
    return s;
}

// The search goes on from at + 1, so overlapping matches are counted too.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_CASE("Off a terminal every status is one exact line and dots are never written") {
    CapturedFile out, err;
    REQUIRE(out.get());
    {
        TerminalView view(setupFor(out, err, false));
        view.report(events::progress(Step::Receiving, 1, 9));
        view.setDots(true);
        // 50 ms is five dot intervals, so a dot written off a terminal would show up in the
        // output.
        std::this_thread::sleep_for(50ms);
        view.setDots(false);
        // Step::Quiet empties the status and adds nothing to the expected text.
        view.report(events::progress(Step::Quiet));  // an emptied status line prints nothing
        RunEvent unusual = events::failure(Cause::UnusualResponse);
        unusual.which = 1;
        unusual.answer = "\xE9\x01";
        view.report(unusual);
        view.finish();
    }
    // Off a terminal, progress omits "of 9", no dots appear, and the response bytes \xE9\x01 pass
    // through unescaped.
    CHECK(out.text() == "Receiving data 1\nUnusual response - Section 1: \xE9\x01\n");
}

TEST_CASE("On a terminal the dots follow the status and stop when told") {
    CapturedFile out, err;
    REQUIRE(out.get());
    TerminalView view(setupFor(out, err, true));
    view.report(events::progress(Step::Receiving, 1, 9));
    view.setDots(true);
    // Waits up to 5 s for two dots, so a slow machine does not fail the test, and stops as soon as
    // they appear.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (out.text().find("..") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    view.setDots(false);
    const std::string stopped = out.text();
    std::this_thread::sleep_for(50ms);
    // The text is unchanged 50 ms (five intervals) after setDots(false), so no dot follows the
    // stop.
    CHECK(out.text() == stopped);  // no dot after the stop

    view.report(events::progress(Step::Received, 1, 9));
    view.finish();

    const std::string text = out.text();
    // rfind at position 0 checks that the text starts with this prefix: the dots come straight
    // after the status.
    CHECK(text.rfind("Receiving data 1 of 9..", 0) == 0);
    // The next status starts on a new line after the dots. The count check below shows the first
    // status was written only once, not once per dot.
    CHECK(text.substr(stopped.size()) == "\nReceived data 1 of 9\n");
    CHECK(count(text, "Receiving data 1") == 1);
}

TEST_CASE("A recipe backup shows its progress on a terminal only") {
    struct Case {
        const char* name;
        bool terminal;
        RunEvent event;
        const char* shown;
    };
    RunEvent readFailed = events::failure(Cause::RecipeReadFailed);
    readFailed.which = 3;
    readFailed.parameter = 7;
    // recipeCount 20 adds "of 20" only on a terminal and only to a recipe number. A named recipe
    // such as "7a" gets no total, and an empty name leaves "Recipe ".
    const Case cases[] = {
        {"terminal", true, events::progress(Step::Recipe, 12), "Recipe 12 of 20\n"},
        {"pipe", false, events::progress(Step::Recipe, 12), "Recipe 12\n"},
        {"terminal, a file's recipe number", true, events::recipeProgress("7"), "Recipe 7 of 20\n"},
        {"terminal, not a recipe number", true, events::recipeProgress(""), "Recipe \n"},
        {"terminal, a named recipe", true, events::recipeProgress("7a"), "Recipe 7a\n"},
        {"terminal, an error", true, readFailed,
         "Error - recipe 3 parameter 7 - Backup cancelled - no response from the Korvane\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CapturedFile out, err;
        {
            auto setup = setupFor(out, err, c.terminal);
            setup.recipeCount = 20;
            TerminalView view(setup);
            view.report(c.event);
        }
        CHECK(out.text() == c.shown);
    }
}

TEST_CASE("Overwriting a backup needs --yes") {
    for (const bool yes : {false, true}) {
        CAPTURE(yes);
        CapturedFile out, err;
        auto setup = setupFor(out, err, false);
        setup.overwriteAllowed = yes;
        TerminalView view(setup);

        // confirmOverwrite answers with overwriteAllowed and asks no question. When refused it
        // writes a hint naming --yes to err, and it writes nothing to out either way.
        CHECK(view.confirmOverwrite("Backup file already exists.") == yes);
        CHECK((err.text().find("--yes") != std::string::npos) == !yes);
        CHECK(out.text().empty());
    }
}

// A controller (or a recipe file) that sends terminal controls must not rewrite the screen:
// on a terminal they are shown as \xNN, in a pipe the bytes stay exact for scripts.
TEST_CASE("Control characters in a status are shown, not obeyed, on a terminal") {
    struct Case {
        const char* name;
        std::string text;
        std::string utf8;   // on a UTF-8 terminal
        std::string eight;  // on a terminal of an 8-bit character set
    };
    // On UTF-8, a valid multibyte sequence passes unless it encodes a C1 control (C2 9B is escaped
    // whole). In 8-bit mode, bytes 0x80–0x9F are escaped and 0xA0–0xFF pass, so C4 87 becomes \xC4
    // then \x87. Bytes that are not valid UTF-8 are judged one by one by the 8-bit rule in both
    // modes: E0 passes, 80 and 9B are escaped.
    const Case cases[] = {
        {"plain text", "Recipe 12", "Recipe 12", "Recipe 12"},
        {"title, clear screen, fake status", "x\x1b]0;owned\x07\x1b[2J\rfake: Successful restore",
         "x\\x1B]0;owned\\x07\\x1B[2J\\x0Dfake: Successful restore",
         "x\\x1B]0;owned\\x07\\x1B[2J\\x0Dfake: Successful restore"},
        {"NUL, TAB, LF, BS, DEL", std::string("a\0\t\n\b\x7f", 6) + "z",
         "a\\x00\\x09\\x0A\\x08\\x7Fz", "a\\x00\\x09\\x0A\\x08\\x7Fz"},
        {"8-bit CSI and OSC",
         "\x9b"
         "2J\x9d"
         "0;t",
         "\\x9B2J\\x9D0;t", "\\x9B2J\\x9D0;t"},
        {"C1 CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J", "\xc2\\x9B2J"},
        {"UTF-8 text whose bytes pass 0x80", "Gr\xc3\xbcnau \xc4\x87 \xe6\xb8\x85 \xf0\x9f\x98\x80",
         "Gr\xc3\xbcnau \xc4\x87 \xe6\xb8\x85 \xf0\x9f\x98\x80",
         "Gr\xc3\xbcnau \xc4\\x87 \xe6\xb8\\x85 \xf0\\x9F\\x98\\x80"},
        {"Latin-1 text stays", "Gr\xfcnau \xa0\xff", "Gr\xfcnau \xa0\xff", "Gr\xfcnau \xa0\xff"},
        {"an overlong or cut sequence is no text", "\xe0\x80\x9b \xe6\xb8",
         "\xe0\\x80\\x9B \xe6\xb8", "\xe0\\x80\\x9B \xe6\xb8"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(terminalSafe(c.text, true) == c.utf8);
        CHECK(terminalSafe(c.text, false) == c.eight);

        // The view applies it on a terminal only.
        for (const bool terminal : {true, false}) {
            CAPTURE(terminal);
            CapturedFile out, err;
            TerminalView::Setup setup = setupFor(out, err, terminal);
            // With utf8 set, terminal output must match the utf8 column, while a pipe gets the
            // input bytes unchanged plus a newline.
            setup.utf8 = true;
            {
                TerminalView view(setup);
                view.showResult(c.text);
                view.finish();
            }
            CHECK(out.text() == (terminal ? c.utf8 : c.text) + "\n");
        }
    }
}

TEST_CASE("A stop that was no user's is said in its own words") {
    for (const bool terminal : {true, false}) {
        CAPTURE(terminal);
        CapturedFile out, err;
        TerminalView::Setup setup = setupFor(out, err, terminal);
        std::string instead;
        // The callback is called at each report, because instead changes between reports. An empty
        // result leaves "Transfer stopped by user".
        setup.stopStatus = [&instead] { return instead; };
        {
            TerminalView view(setup);
            view.report(events::end(Ending::Stopped, Outcome::Cancelled));
            instead = "Error - time limit of 5 s reached";
            view.report(
                events::end(Ending::Stopped, Outcome::Cancelled, "nothing received was kept"));
            view.report(events::end(Ending::IncompleteBackup, Outcome::Failed));
            view.finish();
        }
        // The first stop uses the default words. The second writes its detail line, then the
        // callback's status. The IncompleteBackup ending is not replaced.
        CHECK(out.text() ==
              "Transfer stopped by user\nnothing received was kept\n"
              "Error - time limit of 5 s reached\nIncomplete backup\n");
    }
}

TEST_CASE(
    "Progress shows its count and time left on a terminal only, never a recipe's parameters") {
    // Parameter 12 of a recipe must appear in neither form of the output.
    RunEvent parameter = events::progress(Step::Parameter, 4, 10);
    parameter.parameter = 12;
    const std::vector<RunEvent> run = {events::progress(Step::Receiving, 1, 9, 5s), parameter,
                                       events::progress(Step::Recipe, 4, 10),
                                       events::progress(Step::Sent, 3, 9)};
    struct Case {
        bool terminal;
        bool utf8;
        std::string text;
    };
    // Off a terminal, counts, time left and the Parameter step are dropped. On a terminal the
    // separator is "..." for an 8-bit set and U+2026 for UTF-8, and 5 s per section gives "about
    // 45 s left" at section 1 of 9.
    const std::vector<Case> cases = {
        {false, false, "Receiving data 1\nRecipe 4\nSent data 3\n"},
        {true, false,
         "Receiving data 1 of 9 ... about 45 s left\nRecipe 4 of 10\nSent data 3 of 9\n"},
        {true, true,
         "Receiving data 1 of 9 \u2026 about 45 s left\nRecipe 4 of 10\nSent data 3 of 9\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.terminal);
        CAPTURE(c.utf8);
        CapturedFile out, err;
        REQUIRE(out.get());
        TerminalView::Setup setup = setupFor(out, err, c.terminal);
        setup.utf8 = c.utf8;
        {
            TerminalView view(setup);
            for (const RunEvent& e : run)
                view.report(e);
            view.finish();
        }
        CHECK(out.text() == c.text);
    }
}
