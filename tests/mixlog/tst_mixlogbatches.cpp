/*
 * Checks how mix log downloads become a table of batches, and how that table is filtered and
 * written out as CSV. tableOf feeds each text through a MixLogReader into its own source of a
 * BatchTable, between beginSource and endSource. The helpers below turn a table and a list of row
 * indices into CSV text. The indices from filteredBatches are positions in table.batches(), and
 * the CSV writers take those indices.
 */
#include "mixlog/BatchCsv.h"
#include "mixlog/BatchFilter.h"
#include "mixlog/BatchTable.h"
#include "tests/mixlog/MixLogText.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace mixlogtext;
using namespace std::chrono;

namespace {

// Each text is one source file, named 'file 1.txt', 'file 2.txt' and so on. The whole text goes in
// one feed, and finish is called before endSource.
BatchTable tableOf(const std::vector<std::string>& files) {
    BatchTable table;
    for (std::size_t i = 0; i < files.size(); ++i) {
        table.beginSource("file " + std::to_string(i + 1) + ".txt");
        MixLogReader reader(table.source());
        reader.feed(files[i]);
        reader.finish();
        table.endSource();
    }
    return table;
}

// The sink appends each piece and returns true every time, and the CHECK expects writeBatchCsv to
// return true.
std::string csvOf(const BatchTable& table, const std::vector<std::size_t>& rows) {
    std::string out;
    CHECK(writeBatchCsv(table, rows, [&out](std::string_view piece) {
        out += piece;
        return true;
    }));
    return out;
}

// An empty BatchFilter keeps every batch in table order, as the 'none' case below shows.
std::vector<std::size_t> allRows(const BatchTable& table) {
    return filteredBatches(table, BatchFilter{});
}

// The 24 column names joined by commas and ending in CR LF. A CSV from one source starts with this
// row; from several sources, a Source column comes first.
const std::string kHeaderRow =
    "Recipe No.,Batch No.,Batch (kg),Target (%/L),Water Mode,Actual (L),Dry %,Final %,w/c,"
    "Trim (L),Error (L),Hand (L),2nd Shot (L),Dry-mix (s),Wet-1 (s),Wet-2 (s),Total (s),"
    "Alarms-1,Alarms-2,I/P-1,I/P-2,I/P-3,Time,Date\r\n";

}  // namespace

TEST_CASE("The 24 column names are the column header's") {
    const auto& names = mixLogColumnNames();
    CHECK(names[MixLogColumn::RecipeNo] == "Recipe No.");
    CHECK(names[MixLogColumn::Target] == "Target (%/L)");
    CHECK(names[MixLogColumn::Actual] == "Actual (L)");
    CHECK(names[MixLogColumn::Error] == "Error (L)");
    CHECK(names[MixLogColumn::Alarms1] == "Alarms-1");
    CHECK(names[MixLogColumn::Input3] == "I/P-3");
    CHECK(names[MixLogColumn::Date] == "Date");
}

// Day comes before month, and the year has two or four digits: 69 reads as 2069 and 99 as 1999.
// Days that do not exist, hours from 24, minutes from 60, other separators, a missing seconds part
// and trailing text all give no time.
TEST_CASE("A batch's Date and Time give its time where they read as a date and a time") {
    struct Case {
        const char* date;
        const char* time;
        std::optional<sys_seconds> expected;
    };
    const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
        return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
    };
    const Case cases[] = {
        {"17/12/26", "06:05:09", at(2026, 12, 17, 6, 5, 9)},
        {"17/12/2026", "23:59:59", at(2026, 12, 17, 23, 59, 59)},
        {"1/2/24", "6:5:9", at(2024, 2, 1, 6, 5, 9)},
        {"29/02/24", "00:00:00", at(2024, 2, 29, 0, 0, 0)},
        {"31/12/99", "12:00:00", at(1999, 12, 31, 12, 0, 0)},
        {"01/01/69", "12:00:00", at(2069, 1, 1, 12, 0, 0)},
        {"29/02/23", "00:00:00", std::nullopt},  // no such day
        {"17/13/26", "06:05:09", std::nullopt},
        {"17/12/126", "06:05:09", std::nullopt},
        {"17-12-26", "06:05:09", std::nullopt},
        {"17/12/26", "24:00:00", std::nullopt},
        {"17/12/26", "06:60:00", std::nullopt},
        {"17/12/26", "06:05", std::nullopt},
        {"17/12/26", "06:05:09 PM", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        CAPTURE(c.date);
        CAPTURE(c.time);
        CHECK(mixLogBatchTime(c.date, c.time) == c.expected);
    }
}

// Any alarm field that is not all zeros, such as '0A' or '80', counts as an alarm; '0', '00' and
// an empty field count as none.
TEST_CASE("Alarms: the controller's hex alarm bits, zeros for none") {
    BatchTable table = tableOf({block({batchLine(1, 3, "00"), batchLine(2, 3, "0A"),
                                       batchLine(3, 3, "0"), batchLine(4, 3, "80")})});
    REQUIRE(table.batches().size() == 4);
    CHECK_FALSE(table.batches()[0].hasAlarms());
    CHECK(table.batches()[1].hasAlarms());
    CHECK_FALSE(table.batches()[2].hasAlarms());
    CHECK(table.batches()[3].hasAlarms());
    CHECK_FALSE(mixLogAlarmField(""));
    CHECK(mixLogAlarmField("01"));
}

TEST_CASE("A field's number, for the chart") {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"812.4", 812.4},
        {"-1.5", -1.5},
        {"12", 12.0},
        {"0.45", 0.45},
        {".5", 0.5},
        {"3.", 3.0},
        {"+2", 2.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"AUTO", std::nullopt},
        {"0A", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"06:05:09", std::nullopt},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const std::optional<double> got = mixLogNumber(c.text);
        REQUIRE(got.has_value() == c.expected.has_value());
        if (got)
            CHECK(*got == doctest::Approx(*c.expected));
    }
}

// Both dates are inclusive. The batch whose date does not read (index 5) is kept when there is no
// date bound, but dropped once either bound is set. The recipe is compared against the line's
// first field.
TEST_CASE("The filter takes a date range and a recipe") {
    BatchTable table = tableOf({block({
        batchLine(1, 3, "00", "30/11/26"),
        batchLine(2, 3, "00", "01/12/26"),
        batchLine(3, 12, "00", "15/12/26"),
        batchLine(4, 3, "00", "31/12/26"),
        batchLine(5, 3, "00", "1/1/27"),
        batchLine(6, 3, "00", "no date"),
    })});
    struct Case {
        const char* name;
        BatchFilter filter;
        std::vector<std::size_t> expected;
    };
    const auto date = [](const char* text) { return parseIsoDate(text); };
    const Case cases[] = {
        {"none", {}, {0, 1, 2, 3, 4, 5}},
        {"December", {date("2026-12-01"), date("2026-12-31"), std::nullopt}, {1, 2, 3}},
        {"from only", {date("2026-12-31"), std::nullopt, std::nullopt}, {3, 4}},
        {"to only", {std::nullopt, date("2026-11-30"), std::nullopt}, {0}},
        {"recipe", {std::nullopt, std::nullopt, 3u}, {0, 1, 3, 4, 5}},
        {"recipe in December", {date("2026-12-01"), date("2026-12-31"), 12u}, {2}},
        {"no recipe of that number", {std::nullopt, std::nullopt, 99u}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(filteredBatches(table, c.filter) == c.expected);
    }
}

// The date must be YYYY-MM-DD with a two-digit month, a day that exists and nothing after it.
TEST_CASE("Dates typed for the filter") {
    CHECK(parseIsoDate("2026-12-17") == year{2026} / 12 / 17);
    CHECK_FALSE(parseIsoDate("2026-02-30"));
    CHECK_FALSE(parseIsoDate("2026-1-17"));
    CHECK_FALSE(parseIsoDate("17/12/2026"));
    CHECK_FALSE(parseIsoDate("2026-12-17x"));
}

// A field is quoted only when it holds a comma, a double quote, CR or LF, and quotes inside it are
// doubled.
TEST_CASE("CSV fields are quoted where they must be") {
    struct Case {
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"812.4", "812.4"},
        {"", ""},
        {"a b", "a b"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"lf\nhere", "\"lf\nhere\""},
        {"Target (%/L)", "Target (%/L)"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CHECK(csvField(c.field) == c.expected);
    }
}

// A byte beyond ASCII in the log comes out as a two-byte UTF-8 sequence, and the field holding it
// is quoted because of its quotes.
TEST_CASE("The CSV: the header row, one row a batch, UTF-8 and CR LF") {
    std::string odd = batchLine(1002);
    odd.replace(odd.find("AUTO"), 4, "M\xE9L \"x\"");
    // Both blocks are one source, so the repeated batch 1001 does not give a second row.
    const BatchTable one = tableOf({block({batchLine(1001), odd}) + block({batchLine(1001)})});
    CHECK(csvOf(one, allRows(one)) ==
          kHeaderRow +
              "3,1001,1500,5.5,AUTO,812.4,3.1,5.4,0.45,10.2,-1.5,0.0,0.0,15,30,40,85,00,00,0,1,0,"
              "06:12:30,04/03/24\r\n"
              "3,1002,1500,5.5,\"M\xC3\xA9L \"\"x\"\"\",812.4,3.1,5.4,0.45,10.2,-1.5,0.0,0.0,15,30,"
              "40,85,00,00,0,1,0,06:12:30,04/03/24\r\n");

    // Several files: a first column names each batch's file.
    BatchTable two = tableOf({block({batchLine(1001)}), block({batchLine(1001)})});
    // With two sources, batch 1001 stays a row in each; row 1 is the second file's.
    std::string csv = csvOf(two, {1});
    // 'Source,' is seven characters, so the usual header row follows at offset 7.
    CHECK(csv.substr(0, 7) == "Source,");
    CHECK(csv.substr(7, kHeaderRow.size()) == kHeaderRow);
    // These are the first 15 characters of the row: the file name, recipe 3 and the start of batch
    // 1001.
    CHECK(csv.substr(7 + kHeaderRow.size(), 15) == "file 2.txt,3,10");

    // Only the rows asked for, in the order given.
    CHECK(csvOf(one, {}) == kHeaderRow);
}

// The target starts as 'old' so that the test can see it replaced by the whole CSV.
TEST_CASE("The CSV file is written whole or not at all") {
    TempDir dir;
    const BatchTable table = tableOf({block({batchLine(1001), batchLine(1002)})});
    const auto target = dir.path() / "batches.csv";
    REQUIRE(bytefiles::write(target, "old"));

    // Success is an empty string; any other text is the error.
    CHECK(writeBatchCsvFile(target, table, allRows(table)) == "");
    CHECK(bytefiles::read(target) == csvOf(table, allRows(table)));
    // Nothing else stays in the folder.
    CHECK(std::distance(std::filesystem::directory_iterator(dir.path()),
                        std::filesystem::directory_iterator()) == 1);

    // A folder that does not exist: an error, and nothing made.
    CHECK(writeBatchCsvFile(dir.path() / "none" / "b.csv", table, allRows(table)) != "");
    // A folder standing at the name: the temporary file does not stay behind.
    std::filesystem::create_directory(dir.path() / "taken.csv");
    // The count of 2 is batches.csv and the taken.csv folder.
    CHECK(writeBatchCsvFile(dir.path() / "taken.csv", table, allRows(table)) != "");
    CHECK(std::distance(std::filesystem::directory_iterator(dir.path()),
                        std::filesystem::directory_iterator()) == 2);
#ifndef _WIN32
    // A link at the name is replaced itself; the file it named is not written through it.
    const auto other = dir.path() / "other.txt";
    REQUIRE(bytefiles::write(other, "keep"));
    std::filesystem::create_symlink(other, dir.path() / "link.csv");
    CHECK(writeBatchCsvFile(dir.path() / "link.csv", table, allRows(table)) == "");
    CHECK(bytefiles::read(other) == "keep");
    CHECK_FALSE(std::filesystem::is_symlink(dir.path() / "link.csv"));
#endif
}
