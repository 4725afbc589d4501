#include "tests/protocol/KeptFiles.h"
#include "tests/protocol/RecipeController.h"
#include "tests/protocol/SectionRun.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/CoreChecks.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/MixLog.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"

#include <doctest/doctest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// The fast pace against the default one on the scripted line: the same controller gives the
// same outcome, files, final status and controller memory at either pace; a fast exchange
// takes its answer at its CR and never gives up sooner than the default; a fast pass that
// cannot be trusted is made again at the default pace.

using namespace sectionrun;
using keptfiles::Entries;
using Us = ScriptedLine::Us;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr Us kChar = ScriptedLine::kCharUs;
constexpr Us kMs = 1000;
// Every run opens with the line quiet for the reply silence (its last run ended settled).
constexpr Us kOpening = 250 * kMs;
const std::string kOpeningQuiet = "quiet 250";
// After a run's first fast answer, and at the end of a fast pass: the line quiet for the guard,
// from the answer's CR at `at`.
std::string guardUntil(Us at) {
    return "waitline " + std::to_string(at + 60 * 1000);
}
// Before a pass is made again at the default pace: the quiet after an unsettled run.
constexpr Us kRedoQuiet = 10500 * kMs;

// One controller for every transfer, with the ways a controller can be slow, deaf or cut
// short. It answers "#nR" with its section, "*3" and "*4" for the mix log, ">" (the end of a
// section upload) with "!", and recipe reads and writes as RecipeController does.
struct Controller {
    std::array<std::string, 10> sections;
    RecipeController recipes;
    std::string probeAnswer = "Mix log ready\r";
    std::string mixLog = "log line 1\rlog line 2\r";
    bool silent = false;
    bool noCr = false;  // the last CR of every answer is left off
    // What follows an answer, and when: each piece `gap` after the one before it has come
    // (the first after the answer's last byte). May cut the answer itself short.
    struct Piece {
        Us gap;
        std::string bytes;
    };
    std::function<std::vector<Piece>(std::string& answer)> trailing;
    std::map<std::string, int> deaf;  // a command ignored this many times before it is heard
    // A command that arrives this soon after the last answer (and what followed it) ended is
    // ignored, as is one that arrives before those have all gone.
    Us busyUs = 0;
    Us lastAnswerEnd = -1;

    Controller() {
        for (int n = 1; n <= 9; ++n)
            sections[n] = "Section " + std::to_string(n) + "\r[\rline " + std::to_string(n) +
                          "\rmore of " + std::to_string(n) + "\r]\r";
        recipes.recipes = {{"10", "20"}, {}, {"x", "y", "z"}};
    }

    // `arrival`: when the line's CR reached the controller.
    std::string answer(const std::string& line, Us arrival, Us latency) {
        if (auto it = deaf.find(line); it != deaf.end() && it->second > 0) {
            --it->second;
            return {};
        }
        if (busyUs > 0 && lastAnswerEnd >= 0 && arrival < lastAnswerEnd + busyUs)
            return {};
        std::string a = reply(line);
        if (silent)
            return {};
        if (noCr && !a.empty() && a.back() == '\r')
            a.pop_back();
        if (!a.empty())
            lastAnswerEnd = arrival + latency + Us(a.size()) * kChar;
        return a;
    }

private:
    std::string reply(const std::string& line) {
        if (line.size() == 3 && line[0] == '#' && line[2] == 'R' && line[1] >= '1' &&
            line[1] <= '9')
            return sections[static_cast<std::size_t>(line[1] - '0')];
        if (line == "*3")
            return probeAnswer;
        if (line == "*4")
            return mixLog;
        if (line == ">")
            return "!\r";
        return recipes(line);
    }
};

enum class Job { FullBackup, FullRestore, RecipeBackup, RecipeRestore, MixLog };

const char* jobName(Job job) {
    switch (job) {
        case Job::FullBackup:
            return "Full backup";
        case Job::FullRestore:
            return "Full restore";
        case Job::RecipeBackup:
            return "recipe backup";
        case Job::RecipeRestore:
            return "recipe restore";
        case Job::MixLog:
            return "mix log";
    }
    return "";
}

// A folder with what each transfer needs, a controller, and one run at a chosen pace.
struct Rig {
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    Controller controller;
    bool fellBack = false;  // the run went on at the default pace

    Rig() {
        view.folder = dir.path();
        line.controller = [this](const std::string& sent) {
            const Us arrival = line.nowUs() + Us(sent.size() + 1) * kChar;
            std::string answer = controller.answer(sent, arrival, line.latencyUs);
            if (answer.empty() || !controller.trailing)
                return answer;
            const auto pieces = controller.trailing(answer);
            Us end = arrival + line.latencyUs + Us(answer.size()) * kChar;
            for (const auto& piece : pieces) {
                line.arriveAt(end + piece.gap, piece.bytes);
                end += piece.gap + Us(piece.bytes.size()) * kChar;
            }
            // Busy until what follows the answer has gone too.
            controller.lastAnswerEnd = end;
            return answer;
        };
        for (int n = 1; n <= 9; ++n)
            REQUIRE(
                bytefiles::write(sectionPath(dir.path(), n), "kept " + std::to_string(n) + "\r\n"));
        REQUIRE(bytefiles::write(dir.path() / "Recipes.KVX", "1\t11\t21\r\n3\tp\r\n"));
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    Outcome run(Job job, bool fast) {
        Transfer t{line, view, Timing::production(), fast ? Pace::fast() : Pace::standard()};
        t.folder = view.folder;
        const Outcome outcome = start(t, job);
        fellBack = t.pace.fellBack();
        return outcome;
    }

    fs::path mixLogFile() const { return dir.path() / "mixlog.txt"; }

private:
    Outcome start(Transfer& t, Job job) {
        switch (job) {
            case Job::FullBackup:
                return backupFullSet(t);
            case Job::FullRestore:
                return restoreFullSet(t);
            case Job::RecipeBackup:
                return backupRecipes(t, 3);
            case Job::RecipeRestore:
                return restoreRecipes(t);
            case Job::MixLog: {
                MixLogHeader header;
                header.dateText = [] { return std::string("15/12/2026"); };
                header.timeText = [] { return std::string("08:00:00"); };
                return downloadMixLog(t, mixLogFile(), header);
            }
        }
        return Outcome::NotStarted;
    }
};

// `text` with the run's own folder and the time stamps of kept files taken out, so two runs
// in two folders compare.
std::string general(std::string text, const fs::path& folder) {
    for (std::size_t at; (at = text.find(folder.string())) != std::string::npos;)
        text.replace(at, folder.string().size(), "<folder>");
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d{6})");
    return std::regex_replace(text, stamp, "<stamp>");
}

// The commands the controller heard as whole lines, a repeat of the same line right after
// it folded into one.
Lines commandsOnce(const std::string& sent) {
    Lines out;
    std::string line;
    for (const char c : sent) {
        if (c != '\r') {
            line += c;
            continue;
        }
        if (out.empty() || out.back() != line || line.empty())
            out.push_back(line);
        line.clear();
    }
    return out;
}

// What a run left that the user or the controller sees.
struct Seen {
    Outcome outcome;
    Lines statuses;
    std::vector<bool> dots;
    Entries files;
    Lines commands;  // repeats folded
    // What the recipe writes the controller carried out left in it: each parameter written
    // and its last value.
    std::map<std::string, std::string> memory;
    std::string sent;  // every byte
    Us end = 0;        // virtual time at the end of the run
    std::string finalStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
};

Seen seen(Rig& rig, Outcome outcome) {
    Seen s{
        outcome,         {}, rig.view.dots, {}, commandsOnce(rig.line.sent()), {}, rig.line.sent(),
        rig.line.nowUs()};
    for (const auto& status : rig.view.statuses)
        s.statuses.push_back(general(status, rig.dir.path()));
    for (const auto& [name, bytes] : keptfiles::entries(rig.dir.path()))
        s.files.emplace_back(general(name, rig.dir.path()), bytes);
    // "#R r p value": the parameter is what comes before the third blank.
    for (const auto& write : rig.controller.recipes.writes) {
        const auto third = write.find(' ', write.find(' ', 3) + 1);
        s.memory[write.substr(0, third)] = write.substr(third + 1);
    }
    return s;
}

// True when `tail` is what `all` ends with.
template <class T>
bool endsWith(const std::vector<T>& all, const std::vector<T>& tail) {
    return all.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), all.rbegin());
}

int countOf(const ScriptedLine& line, ScriptedLine::Op op) {
    return static_cast<int>(line.eventsOf(op).size());
}

}  // namespace

// The same controller at either pace: the same outcome, statuses, dots, files, and commands
// (a repeat aside); a failure comes with the same text and never sooner.
// The same controller at either pace: the same outcome, final status, files and controller
// memory; a failure comes with the same text and never sooner. A pass that held needs nothing
// more: the same statuses, dots and commands. One made again at the default pace ends with
// exactly what the default pace shows.
TEST_CASE("Fast transfers: what the user and the controller see is that of the default pace") {
    struct Row {
        std::string name;
        std::function<void(Rig&)> setUp;
        std::vector<Job> jobs;
        std::vector<Job> held;  // the jobs whose fast pass stands (a Full restore has none)
        bool silence = false;   // a failure comes from the controller's silence, not its answer
    };
    const std::vector<Job> all = {Job::FullBackup, Job::FullRestore, Job::RecipeBackup,
                                  Job::RecipeRestore, Job::MixLog};
    const std::vector<Row> rows = {
        {"a quick controller", [](Rig&) {}, all, all},
        {"a controller that thinks 30 ms", [](Rig& r) { r.line.latencyUs = 30 * kMs; }, all, all},
        {"a controller that thinks 300 ms", [](Rig& r) { r.line.latencyUs = 300 * kMs; }, all, {}},
        {"an answer after the default wait, within the reply silence",
         [](Rig& r) { r.line.latencyUs = 600 * kMs; },
         {Job::RecipeBackup, Job::RecipeRestore},
         {}},
        {"an answer too late for either pace",
         [](Rig& r) { r.line.latencyUs = 800 * kMs; },
         {Job::RecipeBackup, Job::RecipeRestore},
         {},
         true},
        {"a silent controller", [](Rig& r) { r.controller.silent = true; }, all, {}, true},
        {"answers cut before their last CR",
         [](Rig& r) { r.controller.noCr = true; },
         all,
         {},
         true},
        // The mix log sends one command after its probe, two seconds later.
        {"a controller deaf for 50 ms after each answer",
         [](Rig& r) { r.controller.busyUs = 50 * kMs; },
         all,
         {Job::MixLog}},
        {"a controller that refuses parameters",
         [](Rig& r) {
             r.controller.recipes.failRead = std::make_pair(1, 2);
             r.controller.recipes.refuseWrite = "#R 1 2 21";
         },
         {Job::RecipeBackup, Job::RecipeRestore},
         {}},
        {"a section that says ?10",
         [](Rig& r) { r.controller.sections[3] = "?10\r"; },
         {Job::FullBackup},
         {}},
    };

    for (const Row& row : rows) {
        for (const Job job : row.jobs) {
            SUBCASE((row.name + ": " + jobName(job)).c_str()) {
                Rig standard;
                row.setUp(standard);
                const Seen slow = seen(standard, standard.run(job, false));
                Rig quick;
                row.setUp(quick);
                const Seen fast = seen(quick, quick.run(job, true));
                CAPTURE(slow.statuses);
                CAPTURE(fast.statuses);

                CHECK(fast.outcome == slow.outcome);
                CHECK(fast.finalStatus() == slow.finalStatus());
                CHECK(fast.files == slow.files);
                CHECK(fast.memory == slow.memory);
                const bool holds =
                    job == Job::FullRestore ||
                    std::find(row.held.begin(), row.held.end(), job) != row.held.end();
                CHECK_FALSE(standard.fellBack);
                CHECK(quick.fellBack == !holds);
                if (holds) {
                    CHECK(fast.statuses == slow.statuses);
                    CHECK(fast.dots == slow.dots);
                    CHECK(Bytes(fast.sent) == Bytes(slow.sent));
                } else {
                    CHECK(endsWith(fast.statuses, slow.statuses));
                    CHECK(endsWith(fast.commands, slow.commands));
                }
                // Silence ends a fast run no sooner than a default one; a refusal is an answer
                // and is taken as it comes.
                if (row.silence)
                    CHECK(fast.end >= slow.end);
            }
        }
    }
}

// The cost of each fast exchange is its answer, not the protocol's wait: what stays is the
// quiet after the run's first answer and the one at the end of the pass.
TEST_CASE("Fast transfers: the waits of a quick controller's run") {
    struct Row {
        Job job;
        int defaultPauses;  // the waits for answers that the fast pace leaves out
        int pause;          // their length, ms
    };
    const std::vector<Row> rows = {
        {Job::FullBackup, 9, 5000},
        {Job::RecipeBackup, 8, 500},
        {Job::RecipeRestore, 3, 500},
        {Job::MixLog, 1, 2000},
    };
    for (const Row& row : rows) {
        SUBCASE(jobName(row.job)) {
            Rig standard;
            REQUIRE(standard.run(row.job, false) == Outcome::Success);
            Rig quick;
            REQUIRE(quick.run(row.job, true) == Outcome::Success);
            CHECK_FALSE(quick.fellBack);

            // Every wait but those for answers stays (the "Finished" pause, the mix log's
            // pauses around its probe and its 10 s gather after "*4").
            std::vector<int> kept = delays(standard.line);
            REQUIRE(std::count(kept.begin(), kept.end(), row.pause) >= row.defaultPauses);
            for (int i = 0; i < row.defaultPauses; ++i)
                kept.erase(std::find(kept.begin(), kept.end(), row.pause));
            CHECK(delays(quick.line) == kept);
            // The opening quiet at either pace; at the fast pace the guard after the first
            // answer and the checkpoint at the end.
            const auto guards = [](const ScriptedLine& line) {
                const auto waits = line.eventsOf(ScriptedLine::Op::WaitLine);
                return std::count_if(waits.begin(), waits.end(),
                                     [](const auto& e) { return e.until - e.at == 60 * kMs; });
            };
            CHECK(countOf(standard.line, ScriptedLine::Op::Quiet) == 1);
            CHECK(countOf(quick.line, ScriptedLine::Op::Quiet) == 1);
            CHECK(guards(standard.line) == 0);
            CHECK(guards(quick.line) == 2);
            const Us saved = standard.line.nowUs() - quick.line.nowUs();
            CHECK(saved > Us(row.defaultPauses) * row.pause * kMs * 9 / 10 - 200 * kMs);
        }
    }
}

// A Full restore keeps every wait at the fast pace: the same calls at the same moments.
TEST_CASE("Fast transfers: a Full restore is the same call for call") {
    Rig standard;
    REQUIRE(standard.run(Job::FullRestore, false) == Outcome::Success);
    Rig quick;
    REQUIRE(quick.run(Job::FullRestore, true) == Outcome::Success);
    const auto& a = standard.line.events();
    const auto& b = quick.line.events();
    REQUIRE(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        CAPTURE(i);
        CHECK(a[i].at == b[i].at);
        CHECK(a[i].op == b[i].op);
        CHECK(Bytes(a[i].bytes) == Bytes(b[i].bytes));
        CHECK(a[i].ms == b[i].ms);
    }
}

TEST_CASE("Fast transfers: a recipe backup of a quick controller, call by call") {
    // "#R 1 1" CR leaves in 7 characters after the opening quiet; the answer's first byte
    // comes 2 ms after that.
    const Us drained = kOpening + 7 * kChar;
    Rig rig;
    rig.controller.recipes.recipes = {{"10"}};
    Transfer t{rig.line, rig.view, Timing::production(), Pace::fast()};
    t.folder = rig.view.folder;
    REQUIRE(backupRecipes(t, 1) == Outcome::Success);
    // "10" CR: three characters; the guard after this first answer; "?12" CR at once after
    // the next command; the checkpoint at the end.
    const Us answered = drained + 2 * kMs + 2 * kChar;
    const Us second = answered + 60 * kMs + 7 * kChar;
    const Us secondAnswered = second + 2 * kMs + 3 * kChar;
    CHECK(trace(rig.line.events()) ==
          Lines{kOpeningQuiet, "clear", "send 23 52 20 31 20 31 0d", "drain",
                "read until " + std::to_string(drained + 500 * kMs), guardUntil(answered), "take",
                "clear", "send 23 52 20 31 20 32 0d", "drain",
                "read until " + std::to_string(second + 500 * kMs), guardUntil(secondAnswered),
                "take"});
    const auto& events = rig.line.events();
    CHECK(events[5].at == answered);
    CHECK(events[7].at == answered + 60 * kMs);
    CHECK(Bytes(bytefiles::read(rig.dir.path() / "Recipes.KVX")) == Bytes("1\t10\r\n"));
}

// What shows that a fast pass cannot be trusted, each on a recipe backup of three recipes:
// the pass is left at once (or at its end) and made again at the default pace, after the
// line has been quiet as long as after a run that left an answer on its way.
TEST_CASE("Fast transfers: what makes a fast pass go again at the default pace") {
    using Piece = Controller::Piece;
    struct Row {
        std::string name;
        std::function<void(Rig&)> setUp;
        bool fellBack;
    };
    const auto once = [](Us gap, std::string bytes, int answer) {
        return [gap, bytes, answer](Rig& r) {
            auto count = std::make_shared<int>(0);
            r.controller.trailing = [gap, bytes, answer, count](std::string&) {
                return ++*count == answer ? std::vector<Piece>{{gap, bytes}} : std::vector<Piece>{};
            };
        };
    };
    const std::vector<Row> rows = {
        {"answers that begin 38 ms after their command",
         [](Rig& r) { r.line.latencyUs = 38 * kMs; }, false},
        {"answers that begin 45 ms after their command: too late",
         [](Rig& r) { r.line.latencyUs = 45 * kMs; }, true},
        {"a CR 55 ms after the first answer: in the guard", once(55 * kMs, "\r", 1), true},
        {"an LF 55 ms after the first answer: dropped as reads drop it", once(55 * kMs, "\n", 1),
         false},
        {"a CR 30 ms after the second answer: taken for an answer, one more at the end",
         once(30 * kMs, "\r", 2), true},
        {"a CR 50 ms after the last answer: at the checkpoint", once(50 * kMs, "\r", 8), true},
        {"a CR 100 ms after the last answer: after the run", once(100 * kMs, "\r", 8), false},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            Rig standard;
            row.setUp(standard);
            const Seen slow = seen(standard, standard.run(Job::RecipeBackup, false));
            Rig quick;
            row.setUp(quick);
            const Seen fast = seen(quick, quick.run(Job::RecipeBackup, true));
            CHECK(quick.fellBack == row.fellBack);
            CHECK(fast.outcome == slow.outcome);
            CHECK(fast.files == slow.files);
            CHECK(fast.finalStatus() == slow.finalStatus());
            if (!row.fellBack)
                continue;
            // Once the pass was left, the line stayed quiet for the long wait, then every
            // exchange waited as the default pace does.
            const auto& events = quick.line.events();
            const auto redo = std::find_if(events.begin(), events.end(), [](const auto& e) {
                return e.op == ScriptedLine::Op::Quiet && e.ms == 10500;
            });
            REQUIRE(redo != events.end());
            const std::vector<ScriptedLine::Event> after(redo + 1, events.end());
            CHECK(std::none_of(after.begin(), after.end(), [](const auto& e) {
                return e.op == ScriptedLine::Op::Read && e.until >= 0;
            }));
            CHECK(trace(after) ==
                  trace(std::vector<ScriptedLine::Event>(standard.line.events().begin() + 1,
                                                         standard.line.events().end())));
        }
    }
}

// A deaf controller may have missed writes whose answers were strays: the pass made again
// writes every value once more, the same value each time.
TEST_CASE("Fast transfers: a recipe restore made again writes every value again") {
    Rig rig;
    REQUIRE(bytefiles::write(rig.dir.path() / "Recipes.KVX", "1\t11\t21\t31\r\n2\t12\r\n"));
    // Every answer sent twice, 200 ms apart, and deaf until the copy has gone: the copy of
    // the first write's "00" answers the second write, which the controller never heard.
    rig.controller.busyUs = 1 * kMs;
    rig.controller.trailing = [](std::string& answer) {
        return std::vector<Controller::Piece>{{200 * kMs, answer}};
    };
    REQUIRE(rig.run(Job::RecipeRestore, true) == Outcome::Success);
    CHECK(rig.fellBack);
    const Seen s = seen(rig, Outcome::Success);
    CHECK(s.memory == std::map<std::string, std::string>{
                          {"#R 1 1", "11"}, {"#R 1 2", "21"}, {"#R 1 3", "31"}, {"#R 2 1", "12"}});
    // The last four writes are the default pass's, each heard.
    const auto& writes = rig.controller.recipes.writes;
    REQUIRE(writes.size() >= 4);
    CHECK(Lines(writes.end() - 4, writes.end()) ==
          Lines{"#R 1 1 11", "#R 1 2 21", "#R 1 3 31", "#R 2 1 12"});
}

TEST_CASE("Fast transfers: the mix log takes its probe's answer at once, then keeps every wait") {
    Rig rig;
    Transfer t{rig.line, rig.view, Timing::production(), Pace::fast()};
    t.folder = rig.view.folder;
    REQUIRE(downloadMixLog(t, rig.mixLogFile(), MixLogHeader{}) == Outcome::Success);
    // "*3" CR leaves in 3 characters, one second into the run; its answer's CR comes 14
    // characters after the first 2 ms later.
    const Us drained = kOpening + 1000 * kMs + 3 * kChar;
    const Us answered = drained + 2 * kMs + 13 * kChar;
    CHECK(trace(rig.line.events()) ==
          Lines{kOpeningQuiet, "delay 1000", "clear", "send 2a 33 0d", "drain",
                "read until " + std::to_string(drained + 2000 * kMs), guardUntil(answered), "take",
                guardUntil(answered + 60 * kMs), "take", "delay 2000", "clear", "send 2a 34 0d",
                "drain", "delay 10000", "read", "read", "read"});
}

// A controller that never answers: the same final text at either pace, and not sooner. The
// fast pass gives up when the default one does, then the run is made at the default pace.
TEST_CASE("Fast transfers: a silent controller fails as at the default pace, and no sooner") {
    struct Row {
        Job job;
        std::string final;
        Us defaultEnd;  // when the default pace gave up, virtual µs
    };
    // A recipe read: its command (7 characters), 500 ms, 250 ms of silence.
    const Us recipeTry = 7 * kChar + 750 * kMs;
    // A section read: its command (4 characters), 5000 ms, 250 ms of silence, and the error
    // shown for 100 ms.
    const Us sectionTry = 4 * kChar + 5350 * kMs;
    const std::vector<Row> rows = {
        {Job::RecipeBackup,
         "Error - recipe 1 parameter 1 - Backup cancelled - no response from the Korvane - no "
         "recipe file was written",
         kOpening + recipeTry},
        {Job::FullBackup,
         "Incomplete backup - nothing received was kept; the previous backup is unchanged",
         kOpening + sectionTry},
    };
    for (const Row& row : rows) {
        SUBCASE(jobName(row.job)) {
            Rig standard;
            standard.controller.silent = true;
            fs::remove(standard.dir.path() / "Recipes.KVX");
            Rig quick;
            quick.controller.silent = true;
            fs::remove(quick.dir.path() / "Recipes.KVX");
            CHECK(standard.run(row.job, false) == Outcome::Failed);
            CHECK(quick.run(row.job, true) == Outcome::Failed);
            CHECK(standard.view.lastStatus() == row.final);
            CHECK(quick.view.lastStatus() == row.final);
            CHECK(standard.line.nowUs() == row.defaultEnd);
            CHECK(quick.line.nowUs() == 2 * row.defaultEnd - kOpening + kRedoQuiet);
        }
    }
}

// Controllers that send more than their answers: stray line ends, other bytes, second answers,
// a section cut in two by a long gap, a late "?10", some deaf for a while after each answer.
// Each runs every transfer at both paces. Wherever the default pace succeeds the fast pace
// succeeds with the same files, final status and controller memory; wherever it fails the
// fast pace fails with the same final status. No run at either pace succeeds with other data
// than a well-behaved controller gives, except where the row says the default pace itself
// may take a stray for an answer (then the fast pace gives what the default pace gives), and
// the mix log, which keeps whatever the controller sent until it fell silent.
TEST_CASE("Fast transfers: controllers that send more than their answers, at both paces") {
    using Piece = Controller::Piece;
    struct Row {
        std::string name;
        std::function<void(Rig&)> setUp;
        bool defaultMayErr = false;  // the default pace itself may take a stray for an answer
    };
    const auto after = [](Us gap, std::string bytes) {
        return [gap, bytes](Rig& r) {
            r.controller.trailing = [gap, bytes](std::string&) {
                return std::vector<Piece>{{gap, bytes}};
            };
        };
    };
    const auto doubled = [](Us gap) {
        return [gap](Rig& r) {
            r.controller.trailing = [gap](std::string& answer) {
                return std::vector<Piece>{{gap, answer}};
            };
        };
    };
    // Deaf to commands until what follows an answer has gone, and `busy` after that.
    const auto deaf = [](Us busy, std::function<void(Rig&)> faults) {
        return [busy, faults](Rig& r) {
            faults(r);
            r.controller.busyUs = busy;
        };
    };
    const std::vector<Row> rows = {
        {"a stray CR 5 ms after each answer", after(5 * kMs, "\r")},
        {"a stray LF 5 ms after each answer", after(5 * kMs, "\n")},
        {"two stray CR LF 20 ms after each answer", after(20 * kMs, "\r\n\r\n")},
        {"a line of junk 5 ms after each answer", after(5 * kMs, "JUNK\r\n")},
        {"bytes without a line end 50 ms after each answer", after(50 * kMs, "xy")},
        {"a stray CR 300 ms after each answer", after(300 * kMs, "\r")},
        {"a stray CR 600 ms after each answer", after(600 * kMs, "\r"), true},
        {"a stray CR 1 s after each answer", after(1000 * kMs, "\r"), true},
        {"a line of junk 300 ms after each answer", after(300 * kMs, "JUNK\r\n")},
        {"a line of junk 600 ms after each answer", after(600 * kMs, "JUNK\r\n"), true},
        {"a line of junk 1 s after each answer", after(1000 * kMs, "JUNK\r\n"), true},
        {"?10 100 ms after each answer", after(100 * kMs, "?10\r")},
        {"?10 600 ms after each answer", after(600 * kMs, "?10\r"), true},
        // A stray whose first bytes have come when the buffers are emptied for the next
        // command, and whose rest comes after: emptied unseen, its end would be an answer.
        {"?10 100 ms after each answer, its ? 30 ms ahead of the rest",
         [](Rig& r) {
             r.controller.trailing = [](std::string&) {
                 return std::vector<Piece>{{100 * kMs, "?"}, {30 * kMs, "10\r"}};
             };
         }},
        {"each answer sent twice 100 ms apart, the copy's first byte 30 ms ahead",
         [](Rig& r) {
             r.controller.trailing = [](std::string& answer) {
                 return std::vector<Piece>{{100 * kMs, answer.substr(0, 1)},
                                           {30 * kMs, answer.substr(1)}};
             };
         }},
        {"each answer sent twice, 5 ms apart", doubled(5 * kMs)},
        {"each answer sent twice, 100 ms apart", doubled(100 * kMs)},
        {"each answer sent twice, 270 ms apart", doubled(270 * kMs)},
        {"each answer sent twice, 600 ms apart", doubled(600 * kMs), true},
        {"each answer sent twice, 1 s apart", doubled(1000 * kMs), true},
        {"each answer sent twice, 100 ms apart, 40 ms after each command",
         [doubled](Rig& r) {
             doubled(100 * kMs)(r);
             r.line.latencyUs = 30 * kMs;
         }},
        {"each answer sent twice, a refused read and a refused write among them",
         [doubled](Rig& r) {
             doubled(100 * kMs)(r);
             r.controller.recipes.refuseWrite = "#R 1 2 21";
             r.controller.recipes.failRead = std::make_pair(3, 2);
         }},
        {"each answer sent twice 5 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(5 * kMs))},
        {"each answer sent twice 38 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(38 * kMs))},
        {"each answer sent twice 55 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(55 * kMs))},
        {"each answer sent twice 80 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(80 * kMs))},
        {"each answer sent twice 270 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(270 * kMs))},
        {"each answer sent twice 400 ms apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(400 * kMs)), true},
        {"each answer sent twice 1 s apart, deaf until the copy has gone",
         deaf(1 * kMs, doubled(1000 * kMs)), true},
        {"each answer sent twice 270 ms apart, deaf for 1 s after each answer",
         deaf(1000 * kMs, doubled(270 * kMs))},
        {"each answer sent twice 600 ms apart, deaf for 1 s after each answer",
         deaf(1000 * kMs, doubled(600 * kMs)), true},
        {"each answer sent twice 1 s apart, deaf for 1 s after each answer",
         deaf(1000 * kMs, doubled(1000 * kMs)), true},
        {"a line of junk 270 ms after each answer, deaf until it has gone",
         deaf(1 * kMs, after(270 * kMs, "JUNK\r\n"))},
        {"answers 1.5 s after each command, sent twice 260 ms apart",
         [doubled](Rig& r) {
             doubled(260 * kMs)(r);
             r.line.latencyUs = 1500 * kMs;
         },
         true},
        {"a section's [ 6 s after its title",
         [](Rig& r) {
             r.controller.trailing = [](std::string& answer) {
                 const auto at = answer.find("\r[\r");
                 if (at == std::string::npos)
                     return std::vector<Piece>{};
                 std::string rest = answer.substr(at + 1);
                 answer.resize(at + 1);
                 return std::vector<Piece>{{6000 * kMs, rest}};
             };
         }},
    };
    const std::vector<Job> all = {Job::FullBackup, Job::FullRestore, Job::RecipeBackup,
                                  Job::RecipeRestore, Job::MixLog};
    for (const Row& row : rows) {
        for (const Job job : all) {
            SUBCASE((row.name + ": " + jobName(job)).c_str()) {
                Rig clean;
                const Seen right = seen(clean, clean.run(job, false));
                REQUIRE(right.outcome == Outcome::Success);

                Rig standard;
                row.setUp(standard);
                const Seen slow = seen(standard, standard.run(job, false));
                Rig quick;
                row.setUp(quick);
                const Seen fast = seen(quick, quick.run(job, true));
                CAPTURE(slow.statuses);
                CAPTURE(fast.statuses);

                CHECK(fast.outcome == slow.outcome);
                CHECK(fast.finalStatus() == slow.finalStatus());
                // Where the default pace may take a stray, the fast pace gives what it gives
                // or what the controller holds, never a third thing.
                if (slow.outcome == Outcome::Success) {
                    CHECK((fast.files == slow.files ||
                           (row.defaultMayErr && fast.files == right.files)));
                    CHECK((fast.memory == slow.memory ||
                           (row.defaultMayErr && fast.memory == right.memory)));
                }
                // A success is true, unless the default pace itself may be deceived.
                for (const Seen* run : {&slow, &fast}) {
                    if (run->outcome != Outcome::Success || job == Job::MixLog || row.defaultMayErr)
                        continue;
                    CHECK(run->files == right.files);
                    CHECK(run->memory == right.memory);
                }
            }
        }
    }
}

// A machine that takes a few milliseconds between an answer and the next command (a busy PC,
// a file written, the window told): a late "?10", or a copy of the answer, whose first byte
// comes in that moment and whose rest comes once the buffers have been emptied for the next
// command. Emptied unseen, that first byte would go and leave the rest ("10") to pass for the
// next command's answer; the next emptying would drop the true answer unseen, and nothing
// would be left to give it away. The stray follows one answer, each answer of the run in turn.
TEST_CASE("Fast transfers: a stray that emptying the buffers would cut in two") {
    using Piece = Controller::Piece;
    struct Row {
        const char* name;
        std::function<std::vector<Piece>(const std::string& answer)> stray;
    };
    const Row rows[] = {
        {"a late ?10",
         [](const std::string&) {
             return std::vector<Piece>{{1 * kMs, "?"}, {6 * kMs, "10\r"}};
         }},
        {"a late copy of the answer",
         [](const std::string& answer) {
             return std::vector<Piece>{{1 * kMs, answer.substr(0, 1)}, {6 * kMs, answer.substr(1)}};
         }},
    };
    for (const Row& row : rows) {
        for (const Job job : {Job::RecipeBackup, Job::RecipeRestore}) {
            Rig clean;
            const Seen right = seen(clean, clean.run(job, false));
            REQUIRE(right.outcome == Outcome::Success);
            const std::string rowName = row.name;
            const std::string transfer = jobName(job);
            for (int after = 1; after <= 12; ++after) {
                CAPTURE(rowName);
                CAPTURE(transfer);
                CAPTURE(after);
                auto setUp = [&row, after](Rig& r) {
                    r.line.busyBeforeClearUs = 6 * kMs;
                    r.controller.trailing = [&row, after, n = 0](std::string& answer) mutable {
                        return ++n == after ? row.stray(answer) : std::vector<Piece>{};
                    };
                };
                Rig standard;
                setUp(standard);
                const Seen slow = seen(standard, standard.run(job, false));
                Rig quick;
                setUp(quick);
                const Seen fast = seen(quick, quick.run(job, true));
                REQUIRE(slow.outcome == Outcome::Success);
                CHECK(slow.files == right.files);
                CHECK(slow.memory == right.memory);
                CHECK(fast.outcome == Outcome::Success);
                CHECK(fast.files == right.files);
                CHECK(fast.memory == right.memory);
            }
        }
    }
}

// A stray byte in the middle of a long section is part of the answer at either pace: both
// store it alike, and the fast pace reads the section's lines as they come across the pause.
TEST_CASE("Fast transfers: a stray byte in the middle of a long section") {
    const auto setUp = [](Rig& r) {
        std::string body;
        for (int i = 0; i < 200; ++i)
            body += "data line " + std::to_string(i) + "\r";
        r.controller.sections[4] = "Section 4\r[\r" + body + "]\r";
        r.controller.trailing = [](std::string& answer) {
            if (answer.size() < 1000)
                return std::vector<Controller::Piece>{};
            const std::size_t middle = answer.size() / 2;
            std::string rest = "\x7f" + answer.substr(middle);
            answer.resize(middle);
            return std::vector<Controller::Piece>{{300 * kMs, rest}};
        };
    };
    Rig standard;
    setUp(standard);
    const Seen slow = seen(standard, standard.run(Job::FullBackup, false));
    Rig quick;
    setUp(quick);
    const Seen fast = seen(quick, quick.run(Job::FullBackup, true));
    REQUIRE(slow.outcome == Outcome::Success);
    CHECK(fast.outcome == Outcome::Success);
    CHECK_FALSE(quick.fellBack);
    CHECK(fast.files == slow.files);
    CHECK(fast.statuses == slow.statuses);
    const std::string stored = bytefiles::read(sectionPath(quick.dir.path(), 4));
    CHECK(stored.find('\x7f') != std::string::npos);
}
