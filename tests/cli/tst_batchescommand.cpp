/*
 * Tests how batchesCommand reads mix log files and reports on them, through parseArguments, so the
 * command line's options are what each case runs on. The run helper gives the command two
 * temporary files as its standard output and error, reads both back, and returns them with the
 * exit status. The fixture builds two mix log files from the MixLogText helpers. The north file
 * has two blocks of lines around a header, and one batch appears in both blocks. The south file
 * holds one batch and a line of three fields. The subcases check the summary lines, the CSV bytes,
 * the exit status, and whether a CSV that already exists is left in place.
 */
#include "cli/BatchesCommand.h"
#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "tests/mixlog/MixLogText.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace mixlogtext;

namespace {

// Flushes so that buffered writes reach the file, then rewinds and reads 4096 bytes at a time
// until fread returns 0; the file stays open for the caller to close.
std::string readBack(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
        text.append(buffer, n);
    return text;
}

struct Run {
    // Stays -1 only if the command was never run.
    int status = -1;
    std::string out;
    std::string err;
};

// `korvane batches` with these arguments, its two streams caught.
Run run(const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(args);
    // A parse error stops the test here, so the command never runs on default options.
    REQUIRE(parsed.error == "");
    // Real FILE streams, so the command writes exactly as it would to a terminal or pipe.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    REQUIRE(out);
    REQUIRE(err);
    Run r;
    r.status = batchesCommand(parsed.options, out, err);
    r.out = readBack(out);
    r.err = readBack(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// The 24 columns a batch line must have ("3 fields, not 24" below), each row ending in CR LF.
const std::string kHeaderRow =
    "Recipe No.,Batch No.,Batch (kg),Target (%/L),Water Mode,Actual (L),Dry %,Final %,w/c,"
    "Trim (L),Error (L),Hand (L),2nd Shot (L),Dry-mix (s),Wet-1 (s),Wet-2 (s),Total (s),"
    "Alarms-1,Alarms-2,I/P-1,I/P-2,I/P-3,Time,Date\r\n";

// The CSV row expected for a batchLine with the same values; the checks pair batchLine(2, 5, "00",
// "05/03/24") with row(2, 5, "05/03/24").
std::string row(int batch, int recipe = 3, const char* date = "04/03/24") {
    return std::to_string(recipe) + "," + std::to_string(batch) +
           ",1500,5.5,AUTO,812.4,3.1,5.4,0.45,10.2,-1.5,0.0,0.0,15,30,40,85,00,00,0,1,0,"
           "06:12:30," +
           date + "\r\n";
}

}  // namespace

TEST_CASE("korvane batches: the summary, the CSV and the exit status") {
    TempDir dir;
    const std::string north = (dir.path() / "north.txt").string();
    const std::string south = (dir.path() / "south.txt").string();
    const std::string csv = (dir.path() / "batches.csv").string();
    // Batch 2 of recipe 5 sits in both blocks, so the summary drops one repeat: 4 lines give 3
    // batches.
    REQUIRE(bytefiles::write(north, block({batchLine(1), batchLine(2, 5, "00", "05/03/24")}) +
                                        header() +
                                        block({batchLine(2, 5, "00", "05/03/24"), batchLine(3)})));
    // The second line has three comma-separated fields, so it is counted as unparsed.
    REQUIRE(bytefiles::write(south, block({batchLine(1), "1, 2, \\\x01"})));

    // With one file the CSV has no Source column, and its rows follow the file's order with the
    // repeat left out.
    SUBCASE("one file, every line a batch") {
        const Run r = run({"batches", north, "--csv", csv});
        CHECK(r.status == kExitSuccess);
        CHECK(r.out ==
              "north.txt: 3 blocks (1 without lines), 4 lines, 3 batches, 1 repeat dropped, 0 "
              "unparsed lines\n"
              "CSV written: " +
                  csv + " (3 batches)\n");
        CHECK(r.err == "");
        CHECK(bytefiles::read(csv) == kHeaderRow + row(1) + row(2, 5, "05/03/24") + row(3));
    }
    SUBCASE("two files: a Source column, the counts of all, and an unparsed line") {
        const Run r = run({"batches", north, south, "--csv", csv});
        // One unparsed line among the files is enough for kExitFailed, though the CSV is still
        // written.
        CHECK(r.status == kExitFailed);
        CHECK(r.out ==
              "north.txt: 3 blocks (1 without lines), 4 lines, 3 batches, 1 repeat dropped, 0 "
              "unparsed lines\n"
              "south.txt: 1 block, 2 lines, 1 batch, 0 repeats dropped, 1 unparsed line\n"
              "All files: 4 blocks (1 without lines), 6 lines, 4 batches, 1 repeat dropped, 1 "
              "unparsed line\n"
              "Unparsed: south.txt, block 1, line 8 (3 fields, not 24): 1, 2, \\\\\\x01\n"
              "CSV written: " +
                  csv + " (4 batches)\n");
        // The batch both files hold is kept in each: repeats are within a file.
        CHECK(bytefiles::read(csv) == "Source," + kHeaderRow + "north.txt," + row(1) +
                                          "north.txt," + row(2, 5, "05/03/24") + "north.txt," +
                                          row(3) + "south.txt," + row(1));
    }
    // With --csv - the CSV takes standard output, so the summary moves to standard error; only
    // batch 2 (recipe 5, dated 05/03/24, that is 2024-03-05) passes the filter.
    SUBCASE("the filter, and the CSV on standard output with the summary beside it") {
        const Run r = run({"batches", north, "--recipe", "5", "--from", "2024-03-05", "--to",
                           "2024-03-05", "--csv", "-"});
        CHECK(r.status == kExitSuccess);
        CHECK(r.out == kHeaderRow + row(2, 5, "05/03/24"));
        CHECK(r.err ==
              "north.txt: 3 blocks (1 without lines), 4 lines, 3 batches, 1 repeat dropped, 0 "
              "unparsed lines\n"
              "In the filter: 1 batch\n");
    }
    SUBCASE("a file that cannot be read: no CSV, the one there stays") {
        REQUIRE(bytefiles::write(csv, "earlier"));
        const Run r = run({"batches", north, (dir.path() / "none.txt").string(), "--csv", csv});
        CHECK(r.status == kExitUsage);
        CHECK(r.out == "");
        // A prefix check, since the system's reason text follows the colon.
        CHECK(r.err.rfind("korvane: cannot read " + (dir.path() / "none.txt").string() + ": ", 0) ==
              0);
        // The read failure comes before any write, so the earlier CSV survives.
        CHECK(bytefiles::read(csv) == "earlier");
    }
    SUBCASE("a CSV named as one of the mix log files it is made from: refused, the file kept") {
        const std::string before = bytefiles::read(south);
        // The CSV path names an input file, and the command refuses before writing anything.
        const Run r = run({"batches", north, south, "--csv", south});
        CHECK(r.status == kExitUsage);
        CHECK(r.err ==
              "korvane: the CSV " + south + " would replace the mix log file " + south + "\n");
        CHECK(bytefiles::read(south) == before);
    }
#ifndef _WIN32
    // Windows allows no control characters in a file name.
    SUBCASE("control bytes in a file's name are not sent to the terminal") {
        // The name holds an escape byte, which the summary must print as \x1B, not as the raw
        // byte.
        const std::string odd = (dir.path() / "a\x1b[2Jb.txt").string();
        REQUIRE(bytefiles::write(odd, block({batchLine(1)})));
        const Run r = run({"batches", odd});
        CHECK(r.status == kExitSuccess);
        CHECK(r.out ==
              "a\\x1B[2Jb.txt: 1 block, 1 line, 1 batch, 0 repeats dropped, 0 unparsed "
              "lines\n");
    }
#endif
    SUBCASE("a CSV that cannot be written") {
        // The folder "no" does not exist, so opening the CSV fails.
        const Run r = run({"batches", north, "--csv", (dir.path() / "no" / "b.csv").string()});
        CHECK(r.status == kExitUsage);
        CHECK(r.err.rfind("korvane: cannot write ", 0) == 0);
    }
}
