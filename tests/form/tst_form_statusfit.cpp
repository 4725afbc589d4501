// The status line never shrinks its font: a status too long for the box has its paths
// shortened in the middle, then its end given as "…"; the whole text stays in the tooltip and
// the details box. Measured here in characters, as a box of fixed-width letters would be.
#include "form/StatusFit.h"
#include "pc/Utf8Text.h"
#include "report/RunWords.h"
#include "report/Texts.h"
#include "tests/form/FormBench.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

// One unit per character, whatever its bytes.
int characters(std::string_view text) {
    // Counts every byte except UTF-8 continuation bytes (top bits 10), so each character counts
    // once; for example, "é" is two bytes but gives 1.
    int n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The brace order is the measure, then the width in characters, then the number of lines the box
// holds.
StatusBox box(int width, int lines) {
    return {characters, width, lines};
}

}  // namespace

// Each case gives the lines wrapStatus should return. For "Error - no response" at width 9, "Error
// -" is 7 characters and adding " no" would make 10, so the line breaks there. "no response" would
// be 11, so "no" stands alone. An empty text still gives one empty line, not none.
TEST_CASE("a status wraps at blanks, and a word wider than the box is broken") {
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"fits on one line", "Successful backup", 20, {"Successful backup"}},
        {"wraps at the blank that fits", "Error - no response", 9, {"Error -", "no", "response"}},
        {"a word wider than the box", "Reply: ABCDEFGHIJ", 4, {"Repl", "y:", "ABCD", "EFGH", "IJ"}},
        {"characters, not bytes",
         "\u00e9\u00e9\u00e9 \u00e9\u00e9",
         3,
         {"\u00e9\u00e9\u00e9", "\u00e9\u00e9"}},
        {"empty", "", 10, {""}},
    };
    for (const Case& c : cases) {
        // doctest prints the case name if a check in this pass fails.
        CAPTURE(c.name);
        CHECK(wrapStatus(c.text, characters, c.width) == c.lines);
    }
}

// The expected strings fix which folders survive. At 34 characters, "/home/ann/plants/" (17) plus
// "…" (1) plus "/Plant 7/Backups" (16) fills the room exactly.
TEST_CASE("a path is shortened in the middle and keeps its last folder") {
    struct Case {
        std::string path;
        std::size_t chars;
        std::string shortened;
    };
    const std::vector<Case> cases = {
        {"/home/ann/Plant 7", 40, "/home/ann/Plant 7"},
        {"/home/ann/plants/north/Plant 7/Backups", 24, "/home/ann/\u2026/Backups"},
        {"/home/ann/plants/north/Plant 7/Backups", 34, "/home/ann/plants/\u2026/Plant 7/Backups"},
        // Less room than the last folder needs: the last folder still stands whole.
        {"/home/ann/plants/north/Plant 7/Backups", 4, "\u2026/Backups"},
        {"C:\\Users\\ann\\Documents\\Korvane\\Plant 7", 20, "C:\\Users\\\u2026\\Plant 7"},
        // Characters, never bytes of one.
        {"/d\u00e9p\u00f4t/\u00e9t\u00e9/r\u00e9serve/fin", 12, "/d\u00e9p\u00f4t/\u2026/fin"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        CAPTURE(c.chars);
        const std::string got = shortenMiddle(c.path, c.chars);
        CHECK(got == c.shortened);
        // The floor of 9 is "…/Backups": the ellipsis plus the 8 characters of the last folder,
        // which is kept whole even when the requested room is only 4.
        CHECK(static_cast<std::size_t>(characters(got)) <= std::max<std::size_t>(c.chars, 9));
    }
}

TEST_CASE("a status that does not fit loses the middle of its paths first, its end last") {
    const std::string folder = "/home/ann/plants/north/Plant 7/Backups";
    const std::string stopped =
        "Backup stopped - previous backup unchanged - the sections "
        "received are in " +
        folder + "/Incomplete backup 2026-12-17 140109";
    // Both the full folder of the partial backup and its parent are offered as paths that may be
    // shortened.
    const std::vector<std::string> paths = {folder + "/Incomplete backup 2026-12-17 140109",
                                            folder};
    SUBCASE("a text that fits, or a view that measures nothing, is shown whole") {
        CHECK(fitStatus("Successful backup", paths, box(40, 1)).whole);
        // A default-constructed StatusBox counts as a view that measures nothing, so the text must
        // come back unchanged and marked whole.
        const FittedStatus unmeasured = fitStatus(stopped, paths, {});
        CHECK(unmeasured.whole);
        CHECK(unmeasured.shown == stopped);
    }
    SUBCASE("the path gives way; its end, and the conclusion, stay") {
        const FittedStatus fitted = fitStatus(stopped, paths, box(50, 3));
        CHECK_FALSE(fitted.whole);
        CHECK(fitted.shown.starts_with("Backup stopped - previous backup unchanged - "));
        CHECK(fitted.shown.ends_with("/Incomplete backup 2026-12-17 140109"));
        CHECK(fitted.shown.find("\u2026") != std::string::npos);
        // Fitting is checked by wrapping the shown text again at the same width and counting the
        // lines.
        CHECK(wrapStatus(fitted.shown, characters, 50).size() <= 3);
    }
    // At 20 by 2 even the shortened path cannot fit, so the status is cut to what the lines hold
    // and ends in "…".
    SUBCASE("with too little room for even that, the lines the box holds and an ellipsis") {
        const FittedStatus fitted = fitStatus(stopped, paths, box(20, 2));
        CHECK_FALSE(fitted.whole);
        CHECK(fitted.shown.starts_with("Backup stopped -"));
        CHECK(fitted.shown.ends_with("\u2026"));
        CHECK(wrapStatus(fitted.shown, characters, 20).size() <= 2);
    }
    SUBCASE("a text without paths is given its end as an ellipsis, on the lines it has") {
        // With no paths, nothing can be shortened in the middle, and only the end is cut.
        const FittedStatus fitted =
            fitStatus(std::string(texts::kStopped) + " - " + std::string(texts::kNoBackupWritten),
                      {}, box(12, 2));
        CHECK_FALSE(fitted.whole);
        CHECK(fitted.shown.ends_with("\u2026"));
        CHECK(wrapStatus(fitted.shown, characters, 12).size() <= 2);
    }
}

TEST_CASE("the window's status: fitted to the box, whole in the tooltip and the details box") {
    FormBench bench;
    bench.view.box = box(40, 2);
    const std::filesystem::path deep = bench.dir.path() / "plants" / "north" / "Plant 7";
    // The job is replaced by one that reports a Stopped ending whose text names a deep folder, so
    // the status is too long for a 40 by 2 box.
    bench.setup.jobs.fullBackup = [&](Transfer& t) {
        RunEvent stopped = events::end(Ending::Stopped, Outcome::Cancelled,
                                       texts::receivedKeptIn(deep / "Incomplete backup") + "; " +
                                           std::string(texts::kPreviousBackupUnchanged));
        stopped.kept = deep / "Incomplete backup";
        t.view.report(stopped);
        return Outcome::Cancelled;
    };
    Form& form = bench.start();
    form.CmdBackUp_Click();
    // The status is read only once the bench has seen the run end.
    bench.waitForEnd();
    const std::string whole = form.statusText();
    CHECK(whole.find(utf8FromPath(deep / "Incomplete backup")) != std::string::npos);
    // The tooltip keeps the whole text, while the box shows a shorter one.
    CHECK(bench.view.statusTip == whole);
    CHECK_FALSE(bench.view.statusWhole);
    CHECK(bench.view.status != whole);
    CHECK(wrapStatus(bench.view.status, characters, 40).size() <= 2);
    // The Stopped ending with a Cancelled outcome is expected to show in the alert tone.
    CHECK(bench.view.tone == StatusTone::Alert);

    form.LblStatus_Click();
    // Clicking the status puts exactly the whole text, as one entry, in the details box.
    CHECK(bench.view.details == std::vector<std::string>{whole});

    SUBCASE("a wider box shows it whole again") {
        bench.view.box = box(1000, 2);
        // A resize fits the status again from the whole text, so a box wide enough shows it
        // unshortened.
        form.StatusBox_Resize();
        CHECK(bench.view.status == whole);
        CHECK(bench.view.statusWhole);
    }
}
