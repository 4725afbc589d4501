#include "tests/protocol/RecipeController.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include "cli/ExitStatus.h"
#include "pc/LineNote.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/MixLog.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"
#include "report/Texts.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

// The line goes quiet before every run's first command: briefly after a run that ended with
// its last answer in, for longer than any answer may take to begin after one that may have
// left an answer on its way (stopped, or ended waiting). Late bytes met meanwhile are dropped
// and start the wait afresh; a line that never goes quiet ends the run; a stop ends the wait.

using namespace sectionrun;
using Us = ScriptedLine::Us;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr Us kMs = 1000;
constexpr Us kChar = ScriptedLine::kCharUs;
// After a run that left the line unsettled: the mix log's 10 s, and twice the reply silence.
constexpr Us kLongQuiet = 10500 * kMs;

// A controller whose nine sections name their number, and three short recipes.
std::string sectionAnswer(int n) {
    return "Section " + std::to_string(n) + "\r[\rline " + std::to_string(n) + "\r]\r";
}

struct Rig {
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    RecipeController recipes;
    bool fast = false;

    Rig() {
        view.folder = dir.path();
        recipes.recipes = {{"10", "20"}, {"30"}, {"40", "50"}};
        line.controller = [this](const std::string& sent) -> std::string {
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R')
                return sectionAnswer(sent[1] - '0');
            if (sent == ">")
                return "!\r";
            if (sent == "*3")
                return "ready\r";
            if (sent == "*4")
                return "log\r";
            return recipes(sent);
        };
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    Transfer transfer() {
        Transfer t{line, view, Timing::production(), fast ? Pace::fast() : Pace::standard()};
        t.folder = view.folder;
        return t;
    }
    Outcome fullBackup() {
        Transfer t = transfer();
        return backupFullSet(t);
    }
    Outcome recipeBackup() {
        Transfer t = transfer();
        return backupRecipes(t, 3);
    }
    // The first command's moment, or -1 when nothing was sent.
    Us firstSend(std::size_t from = 0) const {
        const auto& events = line.events();
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].op == ScriptedLine::Op::Send)
                return events[i].at;
        return -1;
    }
};

}  // namespace

TEST_CASE("Line quiet: the wait before a run's first command") {
    struct Row {
        std::string name;
        bool noteLeft;                    // the last run left the line unsettled
        std::function<void(Rig&)> setUp;  // bytes on the line, a stop
        Outcome outcome;
        Us firstSend;  // -1: nothing is sent
        Lines firstStatuses;
        bool noteAfter;
    };
    const std::string waiting(texts::kWaitingForQuiet);
    const std::vector<Row> rows = {
        {"the last run ended settled: the reply silence",
         false,
         [](Rig&) {},
         Outcome::Success,
         250 * kMs,
         {"Receiving data 1"},
         false},
        {"a byte 100 ms in starts the short wait afresh",
         false,
         [](Rig& r) { r.line.arriveAt(100 * kMs, "x"); },
         Outcome::Success,
         350 * kMs,
         {"Receiving data 1"},
         false},
        {"the last run left the line unsettled: longer than any answer takes",
         true,
         [](Rig&) {},
         Outcome::Success,
         kLongQuiet,
         {waiting, "", "Receiving data 1"},
         false},
        {"a late answer 3 s in is dropped, and the wait starts again after it",
         true,
         [](Rig& r) { r.line.arriveAt(3000 * kMs, sectionAnswer(2)); },
         Outcome::Success,
         3000 * kMs + Us(sectionAnswer(2).size() - 1) * kChar + kLongQuiet,
         {waiting, "", "Receiving data 1"},
         false},
        {"a line that never goes quiet ends the run after 30 s, nothing sent, line settled",
         false,
         [](Rig& r) {
             for (Us at = 0; at < 60000 * kMs; at += 100 * kMs)
                 r.line.arriveAt(at, "\r");
         },
         Outcome::Failed,
         -1,
         {texts::lineNotQuiet(30)},
         false},
        {"the same after an unsettled run: the full wait settles the line",
         true,
         [](Rig& r) {
             for (Us at = 0; at < 60000 * kMs; at += 100 * kMs)
                 r.line.arriveAt(at, "\r");
         },
         Outcome::Failed,
         -1,
         {waiting, texts::lineNotQuiet(30)},
         false},
        {"a stop during the wait ends the run, nothing sent, the note kept",
         true,
         [](Rig& r) { r.line.stopAtUs = 2000 * kMs; },
         Outcome::Cancelled,
         -1,
         {waiting, std::string(texts::kStopped)},
         true},

    };
    for (const Row& row : rows) {
        for (const bool fast : {false, true}) {
            SUBCASE((row.name + (fast ? ", fast" : ", default pace")).c_str()) {
                Rig rig;
                rig.fast = fast;
                rig.line.unsettledNote = row.noteLeft;
                row.setUp(rig);
                CHECK(rig.fullBackup() == row.outcome);
                CHECK(trace(rig.line.events()).front() ==
                      "quiet " + std::to_string(row.noteLeft ? 10500 : 250));
                CHECK(rig.firstSend() == row.firstSend);
                CHECK(firstOf(rig.view.statuses, row.firstStatuses.size()) == row.firstStatuses);
                CHECK(rig.line.unsettledNote == row.noteAfter);
                if (row.outcome == Outcome::Success)
                    CHECK(Bytes(bytefiles::read(sectionPath(rig.dir.path(), 1))) ==
                          Bytes("line 1\r\n"));
                else
                    CHECK(rig.line.sent().empty());
            }
        }
    }
}

// Ask first, then wait: after a run that left the line unsettled, the overwrite or restore
// question comes at once, before the long quiet wait; Cancel ends the run with no wait at all,
// OK waits, then sends. The window and korvane (whose --yes answers OK, and whose refusal
// without it answers Cancel) both ask through these procedures.
TEST_CASE("Line quiet: the question comes before the wait, the wait after the answer") {
    struct Row {
        std::string name;
        std::function<Outcome(Rig&)> run;
    };
    const auto withSet = [](Rig& r) {
        for (int n = 1; n <= 9; ++n)
            bytefiles::write(sectionPath(r.dir.path(), n), "x\r\n");
        bytefiles::write(r.dir.path() / "Recipes.KVX", "1\t11\r\n");
    };
    const std::vector<Row> rows = {
        {"a Full backup over 1.KVX", [](Rig& r) { return r.fullBackup(); }},
        {"a recipe backup over Recipes.KVX", [](Rig& r) { return r.recipeBackup(); }},
        {"a Full restore",
         [](Rig& r) {
             Transfer t = r.transfer();
             return restoreFullSet(t);
         }},
        {"a recipe restore",
         [](Rig& r) {
             Transfer t = r.transfer();
             return restoreRecipes(t);
         }},
    };
    for (const Row& row : rows) {
        for (const bool ok : {false, true}) {
            SUBCASE((row.name + (ok ? ", OK" : ", Cancel")).c_str()) {
                Rig rig;
                withSet(rig);
                rig.line.unsettledNote = true;
                rig.view.answerOk = ok;
                std::optional<Us> askedAt;
                std::size_t eventsBefore = 0;
                rig.view.onQuestion = [&] {
                    askedAt = rig.line.nowUs();
                    eventsBefore = rig.line.events().size();
                };
                const Outcome outcome = row.run(rig);
                REQUIRE(askedAt.has_value());
                // Asked at once: nothing waited for, nothing sent before the question.
                CHECK(*askedAt == 0);
                CHECK(eventsBefore == 0);
                const auto quiet = rig.line.eventsOf(ScriptedLine::Op::Quiet);
                if (!ok) {
                    CHECK(outcome == Outcome::Declined);
                    CHECK(quiet.empty());
                    CHECK(rig.line.sent().empty());
                    CHECK(rig.line.unsettledNote);
                    continue;
                }
                REQUIRE(quiet.size() == std::size_t(1));
                CHECK(quiet.front().ms == 10500);
                CHECK(rig.firstSend() >= kLongQuiet);
            }
        }
    }
}

// Whether a run leaves the note behind: only when an answer may still be on its way.
TEST_CASE("Line quiet: the note a run leaves") {
    struct Row {
        std::string name;
        std::function<Outcome(Rig&)> run;
        bool noteAfter;
    };
    const std::vector<Row> rows = {
        {"a Full backup", [](Rig& r) { return r.fullBackup(); }, false},
        {"a recipe backup", [](Rig& r) { return r.recipeBackup(); }, false},
        {"a Full restore",
         [](Rig& r) {
             for (int n = 1; n <= 9; ++n)
                 bytefiles::write(sectionPath(r.dir.path(), n), "x\r\n");
             Transfer t = r.transfer();
             return restoreFullSet(t);
         },
         false},
        {"a recipe restore",
         [](Rig& r) {
             bytefiles::write(r.dir.path() / "Recipes.KVX", "1\t11\r\n");
             Transfer t = r.transfer();
             return restoreRecipes(t);
         },
         false},
        {"a mix log",
         [](Rig& r) {
             Transfer t = r.transfer();
             return downloadMixLog(t, r.dir.path() / "log.txt", MixLogHeader{});
         },
         false},
        {"a section refused with ?10",
         [](Rig& r) {
             r.line.controller = [](const std::string&) { return std::string("?10\r"); };
             return r.fullBackup();
         },
         false},
        {"a silent controller",
         [](Rig& r) {
             r.line.controller = nullptr;
             return r.fullBackup();
         },
         true},
        {"a stop while the answer is on its way",
         [](Rig& r) {
             r.line.latencyUs = 2000 * kMs;
             r.line.stopAtUs = 1000 * kMs;
             return r.fullBackup();
         },
         true},
    };
    for (const Row& row : rows) {
        for (const bool fast : {false, true}) {
            SUBCASE((row.name + (fast ? ", fast" : ", default pace")).c_str()) {
                Rig rig;
                rig.fast = fast;
                row.run(rig);
                CHECK(!rig.line.sent().empty());
                CHECK(rig.line.unsettledNote == row.noteAfter);
            }
        }
    }
}

// A run stopped while its controller was still thinking, then run again at once on the same
// line: the controller's late answer to the stopped run arrives during the new run's quiet
// wait and is dropped, so every file holds its own section or recipe.
TEST_CASE("Line quiet: a rerun after a stop does not take the stopped run's late answer") {
    SUBCASE("Full backup, answers 2 s after each command, stopped 1 s into section 2") {
        for (const bool fast : {false, true}) {
            CAPTURE(fast);
            Rig rig;
            rig.fast = fast;
            rig.line.latencyUs = 2000 * kMs;
            Us secondAsked = -1;
            const auto answer = rig.line.controller;
            rig.line.controller = [&](const std::string& sent) {
                if (sent == "#2R" && secondAsked < 0) {
                    secondAsked = rig.line.nowUs();
                    rig.line.stopAtUs = secondAsked + 1000 * kMs;
                }
                return answer(sent);
            };
            CHECK(rig.fullBackup() == Outcome::Cancelled);
            CHECK(rig.line.unsettledNote);

            rig.line.stop = false;
            rig.line.stopAtUs = -1;
            const std::size_t rerunFrom = rig.line.events().size();
            secondAsked = 0;  // the rerun is not stopped
            CHECK(rig.fullBackup() == Outcome::Success);
            // The late answer to "#2R" came during the quiet wait and was dropped there.
            const auto& opening = rig.line.events()[rerunFrom];
            CHECK(opening.op == ScriptedLine::Op::Quiet);
            CHECK(opening.bytes == sectionAnswer(2));
            for (int n = 1; n <= 9; ++n)
                CHECK(Bytes(bytefiles::read(sectionPath(rig.dir.path(), n))) ==
                      Bytes("line " + std::to_string(n) + "\r\n"));
            CHECK(!rig.line.unsettledNote);
        }
    }
    SUBCASE("recipe backup, answers 300 ms after each command, stopped during recipe 2") {
        for (const bool fast : {false, true}) {
            CAPTURE(fast);
            Rig rig;
            rig.fast = fast;
            rig.line.latencyUs = 300 * kMs;
            const auto answer = rig.line.controller;
            bool stopSet = false;
            rig.line.controller = [&](const std::string& sent) {
                if (sent == "#R 2 1" && !stopSet) {
                    stopSet = true;
                    rig.line.stopAtUs = rig.line.nowUs() + 100 * kMs;
                }
                return answer(sent);
            };
            CHECK(rig.recipeBackup() == Outcome::Cancelled);
            rig.line.stopAtUs = -1;
            CHECK(rig.recipeBackup() == Outcome::Success);
            CHECK(Bytes(bytefiles::read(rig.dir.path() / "Recipes.KVX")) ==
                  Bytes("1\t10\t20\r\n2\t30\r\n3\t40\t50\r\n"));
        }
    }
}

// A converter or terminal on the line that sends a line end every 2 s, after a stopped run:
// the run after the stop waits its full 30 s for 10.5 s of quiet that never comes and fails,
// saying what to do and with the exit status --help gives; that wait has run its course, so
// the run after it waits the reply silence only and goes through.
TEST_CASE("Line quiet: a line that chatters every 2 s stops one run, not every later one") {
    for (const bool fast : {false, true}) {
        CAPTURE(fast);
        Rig rig;
        rig.fast = fast;
        rig.line.unsettledNote = true;
        for (Us at = 1000 * kMs; at < 400000 * kMs; at += 2000 * kMs)
            rig.line.arriveAt(at, "\r");

        const Outcome first = rig.fullBackup();
        CHECK(first == Outcome::Failed);
        CHECK(exitStatusFor(first) == kExitFailed);
        CHECK(rig.view.statuses ==
              Lines{std::string(texts::kWaitingForQuiet), texts::lineNotQuiet(30)});
        CHECK(rig.view.statuses.back().find("try again") != std::string::npos);
        CHECK(rig.line.sent().empty());
        CHECK(rig.line.nowUs() == 30000 * kMs);
        CHECK_FALSE(rig.line.unsettledNote);

        const std::size_t rerunFrom = rig.line.events().size();
        rig.view.statuses.clear();
        CHECK(rig.fullBackup() == Outcome::Success);
        const auto& opening = rig.line.events()[rerunFrom];
        CHECK(opening.op == ScriptedLine::Op::Quiet);
        CHECK(opening.ms == 250);
        CHECK(rig.firstSend(rerunFrom) < 32000 * kMs);
        for (int n = 1; n <= 9; ++n)
            CHECK(Bytes(bytefiles::read(sectionPath(rig.dir.path(), n))) ==
                  Bytes("line " + std::to_string(n) + "\r\n"));
    }
}

// The note itself on disk: in the user's own folder, an ordinary file made new, never through a
// link; what another user left in the old shared folder for temporary files counts for nothing.
namespace {

// Sets an environment variable for the test's span, and puts back what was there.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::optional<fs::path>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value ? std::optional<std::string>(value->string()) : std::nullopt);
    }
    ~EnvironmentValue() { set(m_old); }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        ::_putenv_s(m_name.c_str(), value ? value->c_str() : "");
#else
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
#endif
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

bool standsThere(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

TEST_CASE("Line note: in the user's own folder, an ordinary file, never through a link") {
    const std::string device = "/dev/ttyUSB7";
    TempDir home;
#ifdef _WIN32
    const EnvironmentValue local("LOCALAPPDATA", home.path());
    const fs::path folder = home.path() / "Korvane";
#else
    const fs::path runtime = home.path() / "run";
    fs::create_directory(runtime);
    const EnvironmentValue xdg("XDG_RUNTIME_DIR", runtime);
    const fs::path folder = runtime / "korvane";
#endif

    SUBCASE("left, seen, and taken away, in the user's folder") {
        const LineNote note(device);
        CHECK(note.path() == folder / "unsettled-_dev_ttyUSB7");
        CHECK_FALSE(note.present());
        note.leave();
        CHECK(note.present());
        CHECK(fs::is_regular_file(note.path()));
        // Another run on the same device sees it.
        CHECK(LineNote(device).present());
        CHECK_FALSE(LineNote("/dev/ttyUSB8").present());
        note.remove();
        CHECK_FALSE(note.present());
        CHECK_FALSE(standsThere(note.path()));
    }

    SUBCASE("a note in the shared folder for temporary files, as older runs kept it, is ignored") {
        std::string planted = "korvane-unsettled-";
#ifndef _WIN32
        planted += std::to_string(::getuid()) + "-";
#endif
        planted += "_dev_ttyUSB7";
        const fs::path old = fs::temp_directory_path() / planted;
        bytefiles::write(old, "");
        CHECK_FALSE(LineNote(device).present());
        fs::remove(old);
    }

#ifndef _WIN32
    SUBCASE("a link at the note's name is no note, is never followed, and goes alone") {
        const fs::path target = home.path() / "elsewhere";
        bytefiles::write(target, "keep");
        const LineNote note(device);
        fs::create_symlink(target, note.path());
        CHECK_FALSE(note.present());
        note.leave();
        CHECK(bytefiles::read(target) == "keep");
        CHECK(fs::is_symlink(note.path()));
        note.remove();
        CHECK_FALSE(standsThere(note.path()));
        CHECK(bytefiles::read(target) == "keep");
    }

    SUBCASE("a folder others may write into, or a link in its place, keeps no notes") {
        SUBCASE("writable by others") {
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::all);
        }
        SUBCASE("a link to a folder") {
            fs::create_directory(home.path() / "shared");
            fs::create_symlink(home.path() / "shared", folder);
        }
        const LineNote note(device);
        CHECK(note.path().empty());
        note.leave();
        CHECK_FALSE(note.present());
        CHECK(fs::is_empty(fs::canonical(folder)));
    }

    SUBCASE("without a runtime folder: ~/.cache/korvane, made for the user alone") {
        const EnvironmentValue noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const EnvironmentValue noCache("XDG_CACHE_HOME", std::nullopt);
        const EnvironmentValue userHome("HOME", home.path());
        const LineNote note(device);
        CHECK(note.path() == home.path() / ".cache" / "korvane" / "unsettled-_dev_ttyUSB7");
        CHECK((fs::status(home.path() / ".cache" / "korvane").permissions() & fs::perms::all) ==
              fs::perms::owner_all);
        note.leave();
        CHECK(note.present());
    }
#endif
}
