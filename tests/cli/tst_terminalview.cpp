#include "TempDir.h"
#include "TerminalView.h"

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
    CapturedFile() : m_file(std::fopen((m_dir.path() / "captured").string().c_str(), "w+b")) {}
    ~CapturedFile() {
        if (m_file)
            std::fclose(m_file);
    }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    std::FILE* get() const { return m_file; }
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

TerminalView::Setup setupFor(const CapturedFile& out, const CapturedFile& err, bool terminal) {
    TerminalView::Setup s;
    s.out = out.get();
    s.err = err.get();
    s.terminal = terminal;
    s.folder = "backups";
    s.dotInterval = 10ms;
    return s;
}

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
        view.setStatus("Receiving data 1");
        view.setDots(true);
        std::this_thread::sleep_for(50ms);
        view.setDots(false);
        view.setStatus("");  // an emptied status line prints nothing
        view.setStatus("Unusual response - Section 1: \xE9\x01");
        view.finish();
    }
    CHECK(out.text() == "Receiving data 1\nUnusual response - Section 1: \xE9\x01\n");
}

TEST_CASE("On a terminal the dots follow the status and stop when told") {
    CapturedFile out, err;
    REQUIRE(out.get());
    TerminalView view(setupFor(out, err, true));
    view.setStatus("Receiving data 1");
    view.setDots(true);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (out.text().find("..") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    view.setDots(false);
    const std::string stopped = out.text();
    std::this_thread::sleep_for(50ms);
    CHECK(out.text() == stopped);  // no dot after the stop

    view.setStatus("Received data 1");
    view.finish();

    const std::string text = out.text();
    CHECK(text.rfind("Receiving data 1..", 0) == 0);
    CHECK(text.substr(stopped.size()) == "\nReceived data 1\n");
    CHECK(count(text, "Receiving data 1") == 1);
}

TEST_CASE("A recipe backup shows its progress on a terminal only") {
    struct Case {
        const char* name;
        bool terminal;
        const char* status;
        const char* shown;
    };
    const Case cases[] = {
        {"terminal", true, "Recipe 12", "Recipe 12 of 20\n"},
        {"pipe", false, "Recipe 12", "Recipe 12\n"},
        {"terminal, not a recipe number", true, "Recipe ", "Recipe \n"},
        {"terminal, error text", true, "Error - recipe 3 parameter 7 - Backup cancelled",
         "Error - recipe 3 parameter 7 - Backup cancelled\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CapturedFile out, err;
        {
            auto setup = setupFor(out, err, c.terminal);
            setup.recipeCount = 20;
            TerminalView view(setup);
            view.setStatus(c.status);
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

        CHECK(view.confirmOverwrite("Backup file already exists.") == yes);
        CHECK((err.text().find("--yes") != std::string::npos) == !yes);
        CHECK(out.text().empty());
    }
}
