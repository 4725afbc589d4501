#include "ByteFiles.h"
#include "CoreChecks.h"
#include "KeptFiles.h"
#include "RecipeController.h"
#include "RecordingView.h"
#include "ScriptedLine.h"
#include "SectionRun.h"
#include "TempDir.h"

#include "FullBackup.h"
#include "FullRestore.h"
#include "MixLog.h"
#include "RecipeBackup.h"
#include "RecipeRestore.h"

#include <doctest/doctest.h>

#include <array>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

// The fast pace against the default one on the scripted line: the same controller gives the
// same files, statuses and commands at either pace; a fast exchange takes its answer at its
// CR and never gives up sooner than the default; a missing or cut answer is asked once more
// at the default pace.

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
// After a fast answer, the line quiet for the reply silence before the next command.
const std::string kSettle = "quiet 250";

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
    Us busyUs = 0;  // a command that arrives this soon after the last answer ended is ignored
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
    int repeats = -1;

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
        Transfer t{line, view, Timing::production(), {}, fast ? Pace::fast() : Pace::standard()};
        const Outcome outcome = start(t, job);
        repeats = t.pace.repeats();
        return outcome;
    }

    fs::path mixLogFile() const { return dir.path() / "mixlog.txt"; }

private:
    Outcome start(Transfer& t, Job job) {
        switch (job) {
            case Job::FullBackup:
                return CmdBackUp_Full(t);
            case Job::FullRestore:
                return CmdRestore_Full(t);
            case Job::RecipeBackup:
                return CmdOK_RecipeBackup(t, 3);
            case Job::RecipeRestore:
                return CmdRestore_Recipes(t);
            case Job::MixLog: {
                MixLogHeader header;
                header.dateText = [] { return std::string("15/12/2026"); };
                header.timeText = [] { return std::string("08:00:00"); };
                return CmdMixLog_Download(t, mixLogFile(), header);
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
    Lines commands;    // repeats folded
    Lines writes;      // the recipe writes the controller carried out, repeats folded
    std::string sent;  // every byte, repeats included
    Us end = 0;        // virtual time at the end of the run
};

Seen seen(Rig& rig, Outcome outcome) {
    Seen s{
        outcome,         {}, rig.view.dots, {}, commandsOnce(rig.line.sent()), {}, rig.line.sent(),
        rig.line.nowUs()};
    for (const auto& status : rig.view.statuses)
        s.statuses.push_back(general(status, rig.dir.path()));
    for (const auto& [name, bytes] : keptfiles::entries(rig.dir.path()))
        s.files.emplace_back(general(name, rig.dir.path()), bytes);
    for (const auto& write : rig.controller.recipes.writes)
        if (s.writes.empty() || s.writes.back() != write)
            s.writes.push_back(write);
    return s;
}

// Every read that may not give up before its default wait's end, and every plain one.
int countReads(const ScriptedLine& line, bool withNotBefore) {
    int n = 0;
    for (const auto& e : line.eventsOf(ScriptedLine::Op::Read))
        n += (e.until >= 0) == withNotBefore;
    return n;
}

// The wait after a repeat's answer, in which a second answer would show: as long as the two
// commands lay apart (whole milliseconds, rounded up), plus the reply silence.
std::string quietWait(Us apart) {
    return "quiet " + std::to_string((apart + kMs - 1) / kMs + 250);
}

int countOf(const ScriptedLine& line, ScriptedLine::Op op) {
    return static_cast<int>(line.eventsOf(op).size());
}

}  // namespace

// The same controller at either pace: the same outcome, statuses, dots, files, and commands
// (a repeat aside); a failure comes with the same text and never sooner.
TEST_CASE("Fast transfers: what the user and the controller see is that of the default pace") {
    struct Row {
        std::string name;
        std::function<void(Rig&)> setUp;
        std::vector<Job> jobs;
        bool silence = false;  // a failure comes from the controller's silence, not its answer
    };
    const std::vector<Job> all = {Job::FullBackup, Job::FullRestore, Job::RecipeBackup,
                                  Job::RecipeRestore, Job::MixLog};
    const std::vector<Row> rows = {
        {"a quick controller", [](Rig&) {}, all},
        {"a controller that thinks 300 ms", [](Rig& r) { r.line.latencyUs = 300 * kMs; }, all},
        {"an answer after the default wait, within the reply silence",
         [](Rig& r) { r.line.latencyUs = 600 * kMs; },
         {Job::RecipeBackup, Job::RecipeRestore}},
        {"an answer too late for either pace",
         [](Rig& r) { r.line.latencyUs = 800 * kMs; },
         {Job::RecipeBackup, Job::RecipeRestore},
         true},
        {"a silent controller", [](Rig& r) { r.controller.silent = true; }, all, true},
        {"answers cut before their last CR", [](Rig& r) { r.controller.noCr = true; }, all, true},
        {"a controller deaf for 50 ms after each answer",
         [](Rig& r) { r.controller.busyUs = 50 * kMs; }, all},
        {"a controller that refuses parameters",
         [](Rig& r) {
             r.controller.recipes.failRead = std::make_pair(1, 2);
             r.controller.recipes.refuseWrite = "#R 1 2 21";
         },
         {Job::RecipeBackup, Job::RecipeRestore}},
        {"a section that says ?10",
         [](Rig& r) { r.controller.sections[3] = "?10\r"; },
         {Job::FullBackup}},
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

                CHECK(fast.outcome == slow.outcome);
                CHECK(fast.statuses == slow.statuses);
                CHECK(fast.dots == slow.dots);
                CHECK(fast.files == slow.files);
                CHECK(fast.commands == slow.commands);
                CHECK(fast.writes == slow.writes);
                // Only a repeat adds bytes on the line.
                if (quick.repeats == 0)
                    CHECK(Bytes(fast.sent) == Bytes(slow.sent));
                CHECK(standard.repeats == 0);
                CHECK(quick.repeats <= Pace::kMaxRepeats);
                // Silence ends a fast run no sooner than a default one; a refusal is an answer
                // and is taken as it comes.
                if (row.silence)
                    CHECK(fast.end >= slow.end);
            }
        }
    }
}

// The cost of each fast exchange is its answer, not the protocol's wait.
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
            CHECK(quick.repeats == 0);

            // Every wait but those for answers stays (the "Finished" pause, the mix log's
            // pauses around its probe and its 10 s gather after "*4").
            std::vector<int> kept = delays(standard.line);
            REQUIRE(std::count(kept.begin(), kept.end(), row.pause) >= row.defaultPauses);
            for (int i = 0; i < row.defaultPauses; ++i)
                kept.erase(std::find(kept.begin(), kept.end(), row.pause));
            CHECK(delays(quick.line) == kept);
            // Each answer is taken as it comes, and the next command follows once the line
            // has been quiet for the reply silence: the run is shorter by nearly every pause
            // less that silence.
            CHECK(countOf(standard.line, ScriptedLine::Op::Quiet) == 1);
            CHECK(countOf(quick.line, ScriptedLine::Op::Quiet) == 1 + row.defaultPauses);
            const Us saved = standard.line.nowUs() - quick.line.nowUs();
            CHECK(saved > Us(row.defaultPauses) * (row.pause - 250) * kMs * 9 / 10);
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

TEST_CASE("Fast transfers: one recipe read and its repeat, call by call") {
    // "#R 1 1" CR leaves in 7 characters after the opening quiet; the answer's first byte
    // comes 2 ms after that.
    const Us drained = kOpening + 7 * kChar;
    const Us defaultEnd = drained + 500 * kMs;
    const std::string until = std::to_string(defaultEnd);

    SUBCASE("the answer is taken at its CR") {
        Rig rig;
        rig.controller.recipes.recipes = {{"10"}};
        Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
        REQUIRE(CmdOK_RecipeBackup(t, 1) == Outcome::Success);
        CHECK(firstOf(trace(rig.line.events()), 7) ==
              Lines{kOpeningQuiet, "clear", "send 23 52 20 31 20 31 0d", "drain",
                    "read until " + until, kSettle, "clear"});
        // "10" CR: three characters from 2 ms after the drain; the next command once the line
        // has been quiet for the reply silence after the CR.
        const auto& events = rig.line.events();
        const Us answered = drained + 2 * kMs + 2 * kChar;
        CHECK(events[5].at == answered);
        CHECK(events[6].at == answered + 250 * kMs);
        CHECK(Bytes(events[4].bytes) == Bytes("10"));
    }
    SUBCASE("no answer: asked once more at the default pace") {
        Rig rig;
        rig.controller.deaf["#R 1 1"] = 1;
        Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
        REQUIRE(CmdOK_RecipeBackup(t, 1) == Outcome::Success);
        CHECK(t.pace.repeats() == 1);
        // The fast read gave up only once the default wait and the reply silence were over;
        // the repeat's answer is trusted once no second answer has followed it.
        const Us repeated = defaultEnd + 250 * kMs;
        CHECK(firstOf(trace(rig.line.events()), 13) ==
              Lines{kOpeningQuiet, "clear", "send 23 52 20 31 20 31 0d", "drain",
                    "read until " + until, "clear", "send 23 52 20 31 20 31 0d", "drain",
                    "delay 500", "read", "clear", quietWait(repeated - kOpening), "clear"});
        CHECK(rig.line.events()[5].at == repeated);
        // The next parameter is asked fast again.
        const auto& events = rig.line.events();
        REQUIRE(events.size() > 15);
        CHECK(trace(events)[15] == "read until " + std::to_string(events[15].at + 500 * kMs));
        CHECK(Bytes(bytefiles::read(rig.dir.path() / "Recipes.KVX")) == Bytes("1\t10\t20\r\n"));
    }
    SUBCASE("a cut answer: the repeat's answer is the one judged") {
        Rig rig;
        rig.controller.recipes.recipes = {{"10"}};
        // The first answer loses its CR; the controller is heard again at once.
        int asked = 0;
        rig.line.controller = [&](const std::string& sent) -> std::string {
            if (sent != "#R 1 1")
                return rig.controller.recipes(sent);
            return ++asked == 1 ? "1" : "10\r";
        };
        Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
        REQUIRE(CmdOK_RecipeBackup(t, 1) == Outcome::Success);
        CHECK(asked == 2);
        const auto reads = rig.line.eventsOf(ScriptedLine::Op::Read);
        REQUIRE(reads.size() >= 2);
        CHECK(reads[0].ms == 0);
        CHECK(Bytes(reads[0].bytes) == Bytes("1"));
        // Given up at the default wait's end plus the silence: the "1" came long before.
        CHECK(rig.line.events()[5].at == defaultEnd + 250 * kMs);
        CHECK(Bytes(bytefiles::read(rig.dir.path() / "Recipes.KVX")) == Bytes("1\t10\r\n"));
    }
}

TEST_CASE("Fast transfers: one recipe write and its repeat, call by call") {
    // "#R 1 1 11" CR leaves in 10 characters after the opening quiet.
    const Us drained = kOpening + 10 * kChar;
    const std::string until = std::to_string(drained + 500 * kMs);
    const std::string write = "send 23 52 20 31 20 31 20 31 31 0d";
    const std::string quiet = quietWait(drained - kOpening + 500 * kMs);

    struct Row {
        std::string name;
        std::string firstAnswer;  // to the first "#R 1 1 11"; later ones get "00" CR
        Lines calls;              // of the first exchange, and the repeat's when there is one
        Outcome outcome;
        int repeats;
    };
    const std::vector<Row> rows = {
        {"taken at the line's CR",
         "00\r",
         {kOpeningQuiet, "clear", write, "drain", "waitline " + until, "take", "take", "read",
          kSettle, "clear"},
         Outcome::Success,
         0},
        {"a whole line that refuses: refused, not asked again",
         "?10\r",
         {kOpeningQuiet, "clear", write, "drain", "waitline " + until, "take", "take", "read",
          kSettle},
         Outcome::Failed,
         0},
        {"00 without its CR: taken when the default wait ends",
         "00",
         {kOpeningQuiet, "clear", write, "drain", "waitline " + until, "take", "take", "clear"},
         Outcome::Success,
         0},
        {"no answer: asked once more at the default pace",
         "",
         {kOpeningQuiet, "clear", write, "drain", "waitline " + until, "take", "take", "clear",
          write, "drain", "delay 500", "take", "take", "read", "clear", quiet, "clear"},
         Outcome::Success,
         1},
        {"half an answer: asked once more",
         "0",
         {kOpeningQuiet, "clear", write, "drain", "waitline " + until, "take", "take", "clear",
          write, "drain", "delay 500", "take", "take", "read", "clear", quiet, "clear"},
         Outcome::Success,
         1},
    };
    for (const Row& row : rows) {
        SUBCASE(row.name.c_str()) {
            Rig rig;
            int asked = 0;
            rig.line.controller = [&](const std::string& sent) -> std::string {
                if (sent == "#R 1 1 11" && ++asked == 1)
                    return row.firstAnswer;
                return rig.controller.recipes(sent);
            };
            Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
            CHECK(CmdRestore_Recipes(t) == row.outcome);
            CHECK(t.pace.repeats() == row.repeats);
            CHECK(firstOf(trace(rig.line.events()), row.calls.size()) == row.calls);
            if (row.outcome == Outcome::Failed)
                CHECK(rig.view.lastStatus() == "Error - Incomplete restore");
        }
    }
}

TEST_CASE("Fast transfers: a Full backup section and its repeat, call by call") {
    // "#1R" CR leaves in 4 characters after the opening quiet; the lines come 2 ms later.
    const Us drained = kOpening + 4 * kChar;
    const std::string until = std::to_string(drained + 5000 * kMs);
    const std::string ask = "send 23 31 52 0d";

    SUBCASE("the lines are read as they come, up to ]") {
        Rig rig;
        Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
        // Declined overwrite of the old set would stop it: the folder's set is replaced.
        REQUIRE(CmdBackUp_Full(t) == Outcome::Success);
        CHECK(firstOf(trace(rig.line.events()), 12) ==
              Lines{kOpeningQuiet, "clear", ask, "drain", "read until " + until,
                    "read until " + until, "read until " + until, "read until " + until,
                    "read until " + until, kSettle, "clear", "send 23 32 52 0d"});
        CHECK(delays(rig.line).empty());
    }
    SUBCASE("a section cut short is read again whole, at the default pace") {
        Rig rig;
        int asked = 0;
        rig.line.controller = [&](const std::string& sent) -> std::string {
            if (sent == "#1R" && ++asked == 1)
                return "Section 1\r[\rline 1\rmore";
            return rig.controller.answer(sent, rig.line.nowUs(), rig.line.latencyUs);
        };
        Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
        REQUIRE(CmdBackUp_Full(t) == Outcome::Success);
        CHECK(t.pace.repeats() == 1);
        // The cut read waited out the default wait and the silence before giving up.
        const Us repeated = drained + 5250 * kMs;
        CHECK(firstOf(trace(rig.line.events()), 22) == Lines{kOpeningQuiet,
                                                             "clear",
                                                             ask,
                                                             "drain",
                                                             "read until " + until,
                                                             "read until " + until,
                                                             "read until " + until,
                                                             "read until " + until,
                                                             "clear",
                                                             ask,
                                                             "drain",
                                                             "delay 5000",
                                                             "read",
                                                             "read",
                                                             "read",
                                                             "read",
                                                             "read",
                                                             "clear",
                                                             quietWait(repeated - kOpening),
                                                             "clear",
                                                             "send 23 32 52 0d",
                                                             "drain"});
        CHECK(rig.line.events()[8].at == repeated);
        // The file holds the second answer alone; the statuses show no repeat.
        CHECK(Bytes(bytefiles::read(sectionPath(rig.dir.path(), 1))) ==
              Bytes("line 1\r\nmore of 1\r\n"));
        CHECK(firstOf(rig.view.statuses, 3) ==
              Lines{"Receiving data 1", "Received data 1", "Receiving data 2"});
    }
}

TEST_CASE("Fast transfers: the mix log takes its probe's answer at once, then keeps every wait") {
    Rig rig;
    Transfer t{rig.line, rig.view, Timing::production(), {}, Pace::fast()};
    REQUIRE(CmdMixLog_Download(t, rig.mixLogFile(), MixLogHeader{}) == Outcome::Success);
    // "*3" CR leaves in 3 characters, one second into the run.
    const Us drained = kOpening + 1000 * kMs + 3 * kChar;
    CHECK(trace(rig.line.events()) ==
          Lines{kOpeningQuiet, "delay 1000", "clear", "send 2a 33 0d", "drain",
                "read until " + std::to_string(drained + 2000 * kMs), kSettle, "delay 2000",
                "clear", "send 2a 34 0d", "drain", "delay 10000", "read", "read", "read"});
}

// A controller that misses every command sent within 300 ms of its last answer (longer than
// the quiet the fast pace keeps after an answer): the repeats go on until the run has needed
// Pace::kMaxRepeats of them, then the rest of the run is made at the default pace.
TEST_CASE("Fast transfers: a controller that keeps missing commands gets the default pace") {
    for (const Job job : {Job::RecipeBackup, Job::FullBackup}) {
        SUBCASE(jobName(job)) {
            Rig rig;
            rig.controller.busyUs = 300 * kMs;
            REQUIRE(rig.run(job, true) == Outcome::Success);
            CHECK(rig.repeats == Pace::kMaxRepeats);
            // The last exchange waits as the default pace does.
            const auto& events = rig.line.events();
            const auto lastSend = std::find_if(events.rbegin(), events.rend(), [](const auto& e) {
                return e.op == ScriptedLine::Op::Send;
            });
            REQUIRE(lastSend != events.rend());
            const auto next = lastSend.base();
            REQUIRE(std::distance(next, events.end()) >= 2);
            CHECK(next->op == ScriptedLine::Op::Drain);
            CHECK((next + 1)->op == ScriptedLine::Op::Delay);
            CHECK(countReads(rig.line, true) > 0);
            CHECK(countReads(rig.line, false) > 0);
        }
    }
}

// A controller that never answers: the same final text at either pace, and not sooner.
TEST_CASE("Fast transfers: a silent controller fails as at the default pace, and no sooner") {
    struct Row {
        Job job;
        Lines statuses;
        Us defaultEnd;  // when the default pace gave up, virtual µs
        Us fastEnd;     // when the fast pace did: its own try, then the repeat
    };
    // A recipe read: its command (7 characters), 500 ms, 250 ms of silence.
    const Us recipeTry = 7 * kChar + 750 * kMs;
    // A section read: its command (4 characters), 5000 ms, 250 ms of silence.
    const Us sectionTry = 4 * kChar + 5250 * kMs;
    const std::vector<Row> rows = {
        {Job::RecipeBackup,
         {"", "Recipe 1",
          "Error - recipe 1 parameter 1 - Backup cancelled - no recipe file was written"},
         kOpening + recipeTry,
         kOpening + 2 * recipeTry},
        {Job::FullBackup,
         {"Receiving data 1", "Error - no response",
          "Incomplete backup - nothing received was kept; the previous backup is unchanged"},
         kOpening + sectionTry + 100 * kMs,
         kOpening + 2 * sectionTry + 100 * kMs},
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
            CHECK(seen(standard, Outcome::Failed).statuses == row.statuses);
            CHECK(seen(quick, Outcome::Failed).statuses == row.statuses);
            CHECK(standard.line.nowUs() == row.defaultEnd);
            CHECK(quick.line.nowUs() == row.fastEnd);
        }
    }
}

// Controllers that send more than their answers: stray line ends, other bytes, second answers,
// a section cut in two by a long gap, a late "?10". Each runs every transfer at both paces.
// Wherever the default pace succeeds the fast pace gives the same files, statuses and
// controller writes; wherever it fails the fast pace fails too; and no run at either pace
// succeeds with other data than a well-behaved controller gives (the mix log aside: it keeps
// whatever the controller sent until it fell silent, extra bytes included, at either pace).
TEST_CASE("Fast transfers: controllers that send more than their answers, at both paces") {
    using Piece = Controller::Piece;
    struct Row {
        std::string name;
        std::function<void(Rig&)> setUp;
        std::vector<Job> defaultFails;  // the transfers that fail at the default pace
    };
    const auto after = [](Us gap, std::string bytes) {
        return [gap, bytes](Rig& r) {
            r.controller.trailing = [gap, bytes](std::string&) {
                return std::vector<Piece>{{gap, bytes}};
            };
        };
    };
    const auto doubled = [](Rig& r) {
        r.controller.trailing = [](std::string& answer) {
            return std::vector<Piece>{{100 * kMs, answer}};
        };
    };
    const std::vector<Row> rows = {
        {"a stray CR 5 ms after each answer", after(5 * kMs, "\r"), {}},
        {"a stray LF 5 ms after each answer", after(5 * kMs, "\n"), {}},
        {"two stray CR LF 20 ms after each answer", after(20 * kMs, "\r\n\r\n"), {}},
        {"a line of junk 5 ms after each answer", after(5 * kMs, "JUNK\r\n"), {}},
        {"bytes without a line end 50 ms after each answer", after(50 * kMs, "xy"), {}},
        {"each answer sent twice, 100 ms apart", doubled, {}},
        {"each answer sent twice, 100 ms apart, 40 ms after each command",
         [doubled](Rig& r) {
             doubled(r);
             r.line.latencyUs = 40 * kMs;
         },
         {}},
        {"each answer sent twice, a refused read and a refused write among them",
         [doubled](Rig& r) {
             doubled(r);
             r.controller.recipes.refuseWrite = "#R 1 2 21";
             r.controller.recipes.failRead = std::make_pair(3, 2);
         },
         {Job::RecipeBackup, Job::RecipeRestore}},
        {"?10 100 ms after each answer", after(100 * kMs, "?10\r"), {}},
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
         },
         {Job::FullBackup}},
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

                const bool defaultFails =
                    std::find(row.defaultFails.begin(), row.defaultFails.end(), job) !=
                    row.defaultFails.end();
                CHECK((slow.outcome == Outcome::Success) == !defaultFails);
                if (slow.outcome == Outcome::Success) {
                    CHECK(fast.outcome == Outcome::Success);
                    CHECK(fast.files == slow.files);
                    CHECK(fast.statuses == slow.statuses);
                    CHECK(fast.writes == slow.writes);
                } else {
                    CHECK(fast.outcome != Outcome::Success);
                    REQUIRE(!fast.statuses.empty());
                    CHECK(fast.statuses.back() == slow.statuses.back());
                }
                // A success is always true.
                for (const Seen* run : {&slow, &fast}) {
                    if (run->outcome != Outcome::Success || job == Job::MixLog)
                        continue;
                    CHECK(run->files == right.files);
                    CHECK(run->writes == right.writes);
                }
            }
        }
    }
}
