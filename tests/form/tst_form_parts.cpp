// The form's pieces that every view relies on: text between the 8-bit code page and UTF-8, the
// new folder's rule, the folder list's entries, help.txt's text, the control names against the
// layout table, and the link thread's queue, cancel and answers.
#include "form/Controls.h"
#include "form/FolderTree.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "form/HelpFile.h"
#include "form/Keyboard.h"
#include "form/LinkThread.h"
#include "form/NewFolder.h"
#include "pc/Utf8Text.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Tests the form's helpers that need no running window: conversion between the 8-bit code page and
// UTF-8, building and making a new folder, reading and locating help.txt, the control names
// against the layout table, the link thread, the folder list, access keys and tab stepping. Each
// test case builds its own objects and temporary folder, so none depends on another. The link
// thread tests block the test thread on promises that the posted tasks fulfil. This makes every
// check run only after the link thread has reached the step it tests.
TEST_CASE("8-bit text and UTF-8") {
    struct Case {
        std::string eightBit;
        std::string utf8;
    };
    // Latin-1 on POSIX; Windows' ANSI code page (1252 here) agrees on these.
    const Case cases[] = {
        {"", ""},
        {"Section 1: ?10", "Section 1: ?10"},
        {"\xC9t\xE9", "\xC3\x89t\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},
        {"line\rbreak", "line\rbreak"},
    };
    // Each case is checked in both directions, so these strings must convert without loss. A lone
    // CR passes through untouched: this conversion changes bytes only, not line breaks.
    for (const Case& c : cases) {
        CAPTURE(c.utf8);
        CHECK(utf8FromEightBit(c.eightBit) == c.utf8);
        CHECK(eightBitFromUtf8(c.utf8) == c.eightBit);
    }
    // A character the code page has no byte for, and a broken sequence, become "?".
    CHECK(eightBitFromUtf8("a\xE4\xB8\xAD"
                           "b") == "a?b");
    // A lead byte with nothing after it at the end of the text counts as one broken sequence and
    // gives a single "?".
    CHECK(eightBitFromUtf8("a\xC3") == "a?");
    // Paths keep what is typed.
    const std::string typed = "backups \xC3\xA9t\xC3\xA9";
    CHECK(utf8FromPath(pathFromUtf8(typed)) == typed);
}

TEST_CASE("the new folder's path: inside the backup folder, one separator, as typed") {
    // The expected paths are built from the platform's preferred separator, so the same cases hold
    // on Windows and POSIX.
    const auto sep = std::string(1, char(std::filesystem::path::preferred_separator));
    struct Case {
        std::string folder;
        std::string name;
        std::string path;
    };
    // A trailing separator on the folder is not doubled, and spaces around the name are kept. A
    // name that starts with a separator is appended as typed, giving two separators, rather than
    // being taken as an absolute path.
    const Case cases[] = {
        {"base", "new", "base" + sep + "new"},
        {"base" + sep, "new", "base" + sep + "new"},
        {"base", " spaced ", "base" + sep + " spaced "},
        {"base", sep + "abs", "base" + sep + sep + "abs"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(newFolderPath(pathFromUtf8(c.folder), c.name) == pathFromUtf8(c.path));
    }
}

TEST_CASE("making a new folder: an empty name, one that exists, one whose parent is missing") {
    TempDir dir;
    // This first call creates "fresh", so the second refused case below finds a folder that
    // already exists.
    const NewFolder made = makeNewFolder(dir.path(), "fresh");
    CHECK(made.message.empty());
    CHECK(made.created == dir.path() / "fresh");
    CHECK(std::filesystem::is_directory(dir.path() / "fresh"));

    struct Case {
        const char* name;
        const char* message;
    };
    // An empty name gets its own message. An existing name and a name under a missing parent both
    // get the generic failure.
    const Case refused[] = {
        {"", formtexts::kEnterFolderName},
        {"fresh", formtexts::kCreateFolderFailed},
        {"missing/inner", formtexts::kCreateFolderFailed},
    };
    for (const Case& c : refused) {
        CAPTURE(c.name);
        const NewFolder result = makeNewFolder(dir.path(), c.name);
        CHECK(result.created.empty());
        CHECK(result.message == c.message);
    }
    // The failed nested name left no parent folder behind, so making a folder never creates
    // missing parents.
    CHECK_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_CASE("help.txt's text: every kind of line break becomes one LF, bytes become UTF-8") {
    TempDir dir;
    const auto file = dir.path() / "help.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // CRLF, a lone CR, a lone LF, an empty CRLF line and one high byte. Each break becomes one
        // LF, and the byte is converted the same way as utf8FromEightBit.
        out << "one\r\ntwo\rthree\nfour\r\n\r\n\xE9";
    }
    CHECK(readHelpText(file) == "one\ntwo\nthree\nfour\n\n\xC3\xA9");
    // A missing file reads as empty text, not as an error.
    CHECK(readHelpText(dir.path() / "missing.txt").empty());
    // The program's folder first, then the installed data folder.
    const auto places = defaultHelpFiles(dir.path() / "bin");
    REQUIRE(places.size() == 2);
    CHECK(places[0] == dir.path() / "bin" / "help.txt");
    // Installed on Windows, everything shares one folder; elsewhere <prefix>/bin beside
    // <prefix>/share.
#ifdef _WIN32
    CHECK(places[1] == dir.path() / "bin" / "share" / "korvane" / "help.txt");
#else
    CHECK(places[1] == dir.path() / "share" / "korvane" / "help.txt");
#endif
}

TEST_CASE(
    "every control but the menus and the window itself has its row in the layout table, "
    "under its own name") {
    std::set<std::string_view> names;
    for (int i = 0; i < kControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        const std::string_view name = controlName(control);
        CAPTURE(name);
        // insert().second is false for a repeated name, so two controls can never share one.
        // controlNamed must map each name back to its control.
        CHECK(names.insert(name).second);
        CHECK(controlNamed(name) == control);
        // The window is the table's container, "".
        if (name.substr(0, 3) == "Mnu" || control == Control::FrmMain)
            continue;
        bool found = false;
        for (const Place& place : frmMainLayout())
            found = found || place.name == name;
        CHECK(found);
    }
    CHECK_FALSE(controlNamed("CmdNothing").has_value());
    // Containers come before what they hold, so a view can build the table top to bottom.
    std::set<std::string_view> built{""};
    for (const Place& place : frmMainLayout()) {
        CAPTURE(place.name);
        CHECK(built.count(place.parent) == 1);
        built.insert(place.name);
    }
    // This pins one row's pixel rectangle: left 8, width 473.
    const PixelRect status = placeOf(frmMainLayout(), "LblStatus").pixelRect();
    CHECK(status.left == 8);
    CHECK(status.width == 473);
}

TEST_CASE("the link thread runs its tasks in order, one at a time") {
    LinkThread link(250ms);
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    for (int i = 0; i < 20; ++i) {
        link.post([&, i](SerialLink&) {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    // Tasks run in posting order, so when this last task sets the promise, all 20 earlier tasks
    // have finished.
    link.post([&](SerialLink&) { done.set_value(); });
    done.get_future().wait();
    // The tasks wrote order under this mutex on the link thread, so it is read under the same
    // mutex.
    std::lock_guard lock(mutex);
    REQUIRE(order.size() == 20);
    for (int i = 0; i < 20; ++i)
        CHECK(order[std::size_t(i)] == i);
}

TEST_CASE("a cancel reaches the running task, ends with it, and leaves the next one be") {
    LinkThread link(250ms);
    std::promise<void> running;
    std::promise<bool> first, second;
    link.post([&](SerialLink& port) {
        running.set_value();
        while (!port.cancelled())
            port.Delay(10ms);  // a wait on no port ends at once: the loop looks at the flag
        first.set_value(true);
    });
    link.post([&](SerialLink& port) { second.set_value(port.cancelled()); });
    // Waiting until the task is running makes the cancel land on that task, not on the queue
    // before it starts.
    running.get_future().wait();
    link.cancel();
    CHECK(first.get_future().get());
    // The second task sees no cancel, so the flag is cleared before the next task begins.
    CHECK_FALSE(second.get_future().get());
}

TEST_CASE("an answer is waited for until it is given, or until a cancel or a stop") {
    SUBCASE("given") {
        LinkThread link(250ms);
        std::promise<bool> result;
        std::promise<std::shared_ptr<LinkThread::Answer>> handed;
        link.post([&](SerialLink&) {
            auto answer = link.newAnswer();
            // The answer goes to the test thread through a promise, and waitForAnswer blocks the
            // link thread until the answer is given.
            handed.set_value(answer);
            result.set_value(link.waitForAnswer(*answer));
        });
        auto answer = handed.get_future().get();
        answer->give(true);
        answer->give(false);  // only the first counts
        CHECK(result.get_future().get());
        CHECK_FALSE(answer->abandoned());
    }
    SUBCASE("cancelled or stopped: no, and marked abandoned") {
        for (const bool stop : {false, true}) {
            CAPTURE(stop);
            LinkThread link(250ms);
            std::promise<bool> result;
            std::promise<std::shared_ptr<LinkThread::Answer>> handed;
            link.post([&](SerialLink&) {
                auto answer = link.newAnswer();
                handed.set_value(answer);
                result.set_value(link.waitForAnswer(*answer));
            });
            auto answer = handed.get_future().get();
            // Both stop and cancel release the waiting task with false and mark the answer
            // abandoned.
            if (stop)
                link.stop();
            else
                link.cancel();
            CHECK_FALSE(result.get_future().get());
            CHECK(answer->abandoned());
        }
    }
}

TEST_CASE("a stop drops what waits in the queue and joins") {
    std::atomic<int> ran{0};
    std::promise<void> running;
    {
        LinkThread link(250ms);
        link.post([&](SerialLink& port) {
            running.set_value();
            // This loop has no Delay and ends only on the cancel flag, so stop must raise that
            // flag before it can join.
            while (!port.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
        for (int i = 0; i < 5; ++i)
            link.post([&](SerialLink&) { ++ran; });
        running.get_future().wait();
        link.stop();
        // Right after stop, only the running task has counted: the five queued tasks were dropped,
        // not run.
        CHECK(ran == 1);
        link.post([&](SerialLink&) { ++ran; });  // after the stop: ignored
        link.stop();                             // twice: nothing more
    }
    // Still 1 after destruction, so the task posted after the stop and the second stop added
    // nothing.
    CHECK(ran == 1);
}

TEST_CASE(
    "The folder list's entries: subfolders by name with case set aside, the chain from the root") {
    TempDir dir;
    namespace fs = std::filesystem;
    // The mixed case shows the sort ignores case: the expected list is Alpha, beta, Delta, gamma,
    // not capitals first.
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"})
        fs::create_directory(dir.path() / name);
    // A file is no folder to open.
    std::ofstream(dir.path() / "aaa.KVX") << "1";
#ifndef _WIN32
    // On POSIX a dot folder is made, and the expected names leave it out.
    fs::create_directory(dir.path() / ".hidden");
#endif

    const auto found = subfoldersOf(dir.path());
    REQUIRE(found);
    std::vector<std::string> names;
    for (const fs::path& folder : *found)
        names.push_back(folder.filename().string());
    CHECK(names == std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"});

    CHECK_FALSE(subfoldersOf(dir.path() / "no such folder"));

    std::error_code ec;
    // The path beta/../gamma/ becomes dir/gamma: ".." is resolved and the trailing empty element
    // is dropped.
    const fs::path open = normalFolder(dir.path() / "beta" / ".." / "gamma" / "", ec);
    CHECK_FALSE(ec);
    CHECK(open == dir.path() / "gamma");
    // What the list opens: the folder made normal with its subfolders; a file or a missing
    // folder is nothing to open.
    const auto opened = openFolder(dir.path() / "gamma" / ".." / "");
    REQUIRE(opened);
    CHECK(opened->path == dir.path());
    // There are four subfolders: the file, and on POSIX the dot folder, are not counted.
    CHECK(opened->subfolders.size() == 4);
    CHECK_FALSE(openFolder(dir.path() / "aaa.KVX"));
    CHECK_FALSE(openFolder(dir.path() / "no such folder"));

    // The chain runs from the root down to the folder itself. Since open is dir/gamma, the entry
    // before last is dir.
    const auto chain = foldersFromRoot(open);
    REQUIRE(chain.size() >= 2);
    CHECK(chain.front() == open.root_path());
    CHECK(chain.back() == open);
    CHECK(chain[chain.size() - 2] == dir.path());
}

TEST_CASE("access keys: one letter marked, the caption's own ampersands kept as text") {
    struct Case {
        std::string caption;
        char key;
        std::string marked;
    };
    // The first matching letter in either case is marked. A caption's own ampersand is doubled so
    // it stays literal. A letter that does not occur, or an empty caption, leaves the text
    // unchanged.
    const Case cases[] = {
        {"Com Port", 'C', "&Com Port"},
        {"Options", 'o', "&Options"},
        {"Help", 'H', "&Help"},
        {"OK", 'O', "&OK"},
        {"Tidy incomplete backups", 'b', "Tidy incomplete &backups"},  // the first, either case
        {"Salt & pepper", 'p', "Salt && &pepper"},
        {"Mix Log", 'z', "Mix Log"},  // no such letter: nothing marked
        {"", 'a', ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.caption);
        CHECK(withAccessKey(c.caption, c.key) == c.marked);
    }
    CHECK(questionOkCaption() == "&OK");
}

TEST_CASE("the tab keys: next and previous, round at both ends") {
    struct Case {
        int current;
        TabStep step;
        int count;
        int shown;
    };
    // Stepping wraps at both ends: 0 back through 3 tabs gives 2. A current index out of range
    // still gives a tab: 5 forward or -1 back through 2 tabs both give 1. With no tabs the result
    // is 0.
    const Case cases[] = {
        {0, TabStep::Next, 2, 1},     {1, TabStep::Next, 2, 0},      {0, TabStep::Previous, 2, 1},
        {1, TabStep::Previous, 2, 0}, {2, TabStep::Next, 3, 0},      {0, TabStep::Previous, 3, 2},
        {5, TabStep::Next, 2, 1},     {-1, TabStep::Previous, 2, 1}, {0, TabStep::Next, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.current);
        CAPTURE(c.count);
        CHECK(switchedTab(c.current, c.step, c.count) == c.shown);
    }
}
