// What the transfers report, as events: the step and of how many, the known wait, a failure's
// cause with its detail, and the end with its outcome and folder. The words made from them are
// checked by the other transfers tests; here the values themselves, on the scripted line.
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/MixLog.h"
#include "report/RunWords.h"
#include "tests/protocol/RecipeRun.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An event as the test states it: which fields matter depends on the kind.
struct Expected {
    // The expected event; checkEvents compares only the fields that belong to its kind, so fields
    // of other kinds may stay at their defaults.
    RunEvent event;
    bool withNote = false;  // an end that says what it left on disk
};

// Builds a Progress expectation, with which, of and leftMs defaulting to zero, so a step with no
// count (such as Step::Quiet) must also carry zeros in the event it is checked against.
Expected step(Step s, int which = 0, int of = 0, int leftMs = 0) {
    return {events::progress(s, which, of, std::chrono::milliseconds(leftMs))};
}
// A recipe's parameter being asked.
Expected parameterStep(int recipe, int of, int parameter) {
    // The recipe goes into which and the count into of, as for any step; the parameter is set
    // afterwards because events::progress takes none.
    Expected e = step(Step::Parameter, recipe, of);
    e.event.parameter = parameter;
    return e;
}
// which and answer are set after the event is built: for a section failure, which is the section
// number (2 in the Full restore test) and answer is the reply with its CR dropped.
Expected failed(Cause cause, int which = 0, std::string answer = {}) {
    RunEvent e = events::failure(cause);
    e.which = which;
    e.answer = std::move(answer);
    return {e};
}
// where defaults to an empty path, so a failed end that names no folder still compares equal;
// withNote checks only that the note is present, not what it says.
Expected ended(Ending ending, Outcome outcome, fs::path where = {}, bool withNote = false) {
    RunEvent e = events::end(ending, outcome);
    e.where = std::move(where);
    return {e, withNote};
}

// The sizes must match before anything else (REQUIRE), so indexing want[i] is safe; at each index
// the kinds must match before their fields are compared, and the captured words show the event's
// text when a check fails.
void checkEvents(const std::vector<RunEvent>& got, const std::vector<Expected>& want) {
    REQUIRE(got.size() == want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const RunEvent& g = got[i];
        const RunEvent& w = want[i].event;
        CAPTURE(i);
        CAPTURE(texts::words(g));
        REQUIRE(g.kind == w.kind);
        switch (g.kind) {
            case RunEvent::Kind::Progress:
                CHECK(g.step == w.step);
                CHECK(g.which == w.which);
                CHECK(g.of == w.of);
                CHECK(g.left == w.left);
                CHECK(g.parameter == w.parameter);
                break;
            case RunEvent::Kind::Failure:
                CHECK(g.cause == w.cause);
                CHECK(g.which == w.which);
                CHECK(g.answer == w.answer);
                break;
            case RunEvent::Kind::End:
                CHECK(g.ending == w.ending);
                CHECK(g.outcome == w.outcome);
                CHECK(g.where == w.where);
                // A note must be present exactly when the expectation asks for one.
                CHECK(g.note.empty() == !want[i].withNote);
                break;
        }
    }
}

// "#nR" answered with section n, except `refusedAt`, answered `refusal`.
std::function<std::string(const std::string&)> sections(int refusedAt = 0,
                                                        std::string refusal = "?10\r") {
    // Captures by copy, so the function still holds refusedAt and refusal after sections returns
    // and it is stored in line.controller.
    return [=](const std::string& sent) -> std::string {
        // Only three-character commands of the form "#nR" are answered; anything else gets an
        // empty reply, which the line treats as silence.
        if (sent.size() != 3 || sent[0] != '#' || sent[2] != 'R')
            return {};
        // The digit's value is compared; with the default 0, none of the section numbers 1 to 9
        // matches, so nothing is refused.
        if (sent[1] - '0' == refusedAt)
            return refusal;
        // The reply is framed by "[" and "]" lines, each ended by a CR; the backup stores only the
        // inner line, as "section n\r\n" (checked in the folder test below).
        return std::string("[\rsection ") + sent[1] + "\r]\r";
    };
}

}  // namespace

TEST_CASE("a Full backup reports each section of nine, the controller's pause and its end") {
    // The controller's pause after a section is read, in ms; it is the known wait that each
    // Receiving step reports.
    const int pause = static_cast<int>(Timing::production().afterSectionRead.count());
    struct Case {
        const char* name;
        int refusedAt;
        std::string refusal;
        // Built from the folder, because a successful end names the folder it wrote to.
        std::function<std::vector<Expected>(const fs::path&)> events;
    };
    const std::vector<Case> cases = {
        {"all nine",
         0,
         {},
         [&](const fs::path& folder) {
             std::vector<Expected> out;
             for (int n = 1; n <= 9; ++n) {
                 // Each section: Receiving with the known wait, then Received with none.
                 out.push_back(step(Step::Receiving, n, 9, pause));
                 out.push_back(step(Step::Received, n, 9));
             }
             out.push_back(ended(Ending::SuccessfulBackup, Outcome::Success, folder));
             return out;
         }},
        {"section 3 refused", 3, "?10\r",
         [&](const fs::path&) {
             // A "?10" reply gives Cause::WrongMode with no Received for section 3, and an
             // incomplete end that carries a note.
             return std::vector<Expected>{
                 step(Step::Receiving, 1, 9, pause),
                 step(Step::Received, 1, 9),
                 step(Step::Receiving, 2, 9, pause),
                 step(Step::Received, 2, 9),
                 step(Step::Receiving, 3, 9, pause),
                 failed(Cause::WrongMode),
                 ended(Ending::IncompleteBackup, Outcome::Failed, {}, true)};
         }},
        {"section 1 silent", 1, "",
         [&](const fs::path&) {
             // An empty reply to section 1 gives Cause::NoResponse.
             return std::vector<Expected>{
                 step(Step::Receiving, 1, 9, pause), failed(Cause::NoResponse),
                 ended(Ending::IncompleteBackup, Outcome::Failed, {}, true)};
         }},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A fresh folder, line and view for each case, so neither files nor events carry over from
        // the case before.
        TempDir dir;
        ScriptedLine line;
        line.controller = sections(c.refusedAt, c.refusal);
        RecordingView view;
        Transfer t{line, view, Timing::production()};
        t.folder = dir.path();
        backupFullSet(t);
        checkEvents(view.events, c.events(dir.path()));
    }
}

TEST_CASE("a run refused before anything is sent reports only its cause") {
    // With the line closed, the only event is the cause: no step and no end.
    SUBCASE("no port") {
        ScriptedLine line;
        line.open = false;
        RecordingView view;
        Transfer t{line, view, Timing::production()};
        CHECK(backupFullSet(t) == Outcome::NotStarted);
        checkEvents(view.events, {failed(Cause::NoPortOpen)});
    }
    SUBCASE("a restore from a folder without its set") {
        TempDir dir;
        ScriptedLine line;
        RecordingView view;
        Transfer t{line, view, Timing::production()};
        t.folder = dir.path();
        CHECK(restoreFullSet(t) == Outcome::NotStarted);
        checkEvents(view.events, {failed(Cause::BackupFilesNotFound)});
        CHECK(view.events[0].file.empty());  // no file of its own: the window names the first
        CHECK(line.sent().empty());
    }
}

TEST_CASE("a Full restore reports the answer the controller gave to a section") {
    TempDir dir;
    for (int n = 1; n <= 9; ++n)
        REQUIRE(bytefiles::write(dir.path() / (std::to_string(n) + ".KVX"), "x\r\n"));
    ScriptedLine line;
    int ends = 0;
    // The end frame of each section is answered: taken ("!") for the first, then junk.
    line.controller = [&](const std::string& sent) -> std::string {
        if (sent != ">")
            return {};
        // The first ">" gets "!" (taken); every later one gets bytes that are neither a
        // confirmation nor a known refusal.
        return ++ends == 1 ? "!\r" : "\xC9t\xE9\r";
    };
    RecordingView view;
    Transfer t{line, view, Timing::production()};
    t.folder = dir.path();
    CHECK(restoreFullSet(t) == Outcome::Failed);
    // The known wait of a section: the closing wait, and one before each of its CRs.
    const int wait = static_cast<int>(
        (Timing::production().afterSectionWrite + Timing::production().beforeUploadCr).count());
    // Section 2 gets its Sending but no Sent; its failure carries which = 2 and the reply without
    // its CR, and the end names no folder.
    checkEvents(view.events,
                {step(Step::Sending, 1, 9, wait), step(Step::Sent, 1, 9),
                 step(Step::Sending, 2, 9, wait), failed(Cause::UnusualResponse, 2, "\xC9t\xE9"),
                 ended(Ending::IncompleteRestore, Outcome::Failed)});
}

TEST_CASE("a recipe backup counts its recipes of the highest asked for, and says where") {
    RecipeRun run;
    run.controller.recipes = {{"1"}, {"2"}, {"3"}};
    CHECK(run.backup(3) == Outcome::Success);
    // Each recipe holds one value: its second parameter is asked, and answered "?12".
    checkEvents(
        run.view.events,
        {step(Step::Quiet), step(Step::Recipe, 1, 3), parameterStep(1, 3, 2),
         step(Step::Recipe, 2, 3), parameterStep(2, 3, 2), step(Step::Recipe, 3, 3),
         parameterStep(3, 3, 2), ended(Ending::BackupComplete, Outcome::Success, run.dir.path())});

    SUBCASE("a refused parameter ends it with the recipe, the parameter and the answer") {
        RecipeRun refused;
        refused.controller.recipes = {{"1"}, {"2", "5"}};
        // The pair is the recipe and the parameter whose read fails, as the which and parameter
        // checks below confirm.
        refused.controller.failRead = std::pair{2, 2};
        CHECK(refused.backup(2) == Outcome::Failed);
        REQUIRE_FALSE(refused.view.events.empty());
        const RunEvent& last = refused.view.events.back();
        CHECK(last.kind == RunEvent::Kind::End);
        CHECK(last.ending == Ending::Failure);
        CHECK(last.cause == Cause::RecipeReadFailed);
        CHECK(last.which == 2);
        CHECK(last.parameter == 2);
        CHECK(last.answer == "?10");
        CHECK(last.answerEnded);
        CHECK_FALSE(last.note.empty());  // what is on disk: Recipes.KVX unchanged or none
    }
}

TEST_CASE("a backup's end says where what came was kept, or that the folder held it already") {
    SUBCASE("sections") {
        TempDir dir;
        ScriptedLine line;
        RecordingView view;
        Transfer t{line, view, Timing::production()};
        t.folder = dir.path();
        line.controller = sections();
        REQUIRE(backupFullSet(t) == Outcome::Success);
        // The first backup into an empty folder reports neither an unchanged set nor anything kept
        // aside.
        CHECK_FALSE(view.events.back().unchanged);
        CHECK(view.events.back().kept.empty());

        // The same nine again: the set in place stays, and says so.
        REQUIRE(backupFullSet(t) == Outcome::Success);
        // A second run that reads the same nine sections leaves the files in place and reports
        // them as unchanged.
        CHECK(view.events.back().unchanged);

        // Section 4 refused: sections 1 to 3 kept aside, in the folder the end names.
        line.controller = sections(4);
        REQUIRE(backupFullSet(t) == Outcome::Failed);
        const RunEvent& end = view.events.back();
        CHECK(end.ending == Ending::IncompleteBackup);
        CHECK_FALSE(end.unchanged);
        REQUIRE_FALSE(end.kept.empty());
        CHECK(end.kept.parent_path() == dir.path());
        // rfind at position 0 tests for a prefix: the kept folder's name must begin with these
        // words.
        CHECK(end.kept.filename().string().rfind("Incomplete backup ", 0) == 0);
        for (int n = 1; n <= 3; ++n)
            CHECK(bytefiles::read(end.kept / (std::to_string(n) + ".KVX")) ==
                  "section " + std::to_string(n) + "\r\n");
        // The note names the kept folder's path, so the user can find it.
        CHECK(end.note.find(end.kept.string()) != std::string::npos);

        // Section 1 refused: nothing came, nothing kept.
        line.controller = sections(1);
        REQUIRE(backupFullSet(t) == Outcome::Failed);
        // A refusal at section 1 means nothing came, so no folder is made for it.
        CHECK(view.events.back().kept.empty());
    }
    SUBCASE("recipes") {
        RecipeRun run;
        run.controller.recipes = {{"1"}, {"2"}, {"3"}};
        REQUIRE(run.backup(3) == Outcome::Success);
        CHECK_FALSE(run.view.events.back().unchanged);
        REQUIRE(run.backup(3) == Outcome::Success);
        CHECK(run.view.events.back().unchanged);

        // The third recipe's first parameter now fails, after recipes 1 and 2 were read.
        run.controller.failRead = std::pair{3, 1};
        REQUIRE(run.backup(3) == Outcome::Failed);
        const RunEvent& end = run.view.events.back();
        REQUIRE_FALSE(end.kept.empty());
        CHECK(end.kept.filename().string().rfind("Recipes incomplete ", 0) == 0);
        // What was read before the failure is kept in the backup's own format: one line per
        // recipe, a TAB between the values, CR LF at the end.
        CHECK(bytefiles::read(end.kept) == "1\t1\r\n2\t2\r\n");
    }
}
