#include "mixlog/BatchTable.h"
#include "mixlog/MixLogReader.h"
#include "tests/mixlog/MixLogText.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace mixlogtext;

namespace {

// What a table holds, as one text a failing check shows whole: each batch as its Batch No.
// and the place it first appeared ("1001@1:7"), each unparsed line as its place and reason.
std::string describe(const BatchTable& table) {
    std::string text;
    for (const MixLogBatch& batch : table.batches()) {
        text += std::string(batch.field(MixLogColumn::BatchNo)) + "@" +
                std::to_string(batch.source()) + ":" + std::to_string(batch.place().block) + ":" +
                std::to_string(batch.place().line) + " ";
    }
    for (const UnparsedLine& line : table.unparsed()) {
        const char* reason = line.reason == UnparsedReason::BeforeHeader ? "before"
                             : line.reason == UnparsedReason::TooLong    ? "long"
                                                                         : "fields";
        text += std::string("?") + std::to_string(line.source) + ":" +
                std::to_string(line.place.block) + ":" + std::to_string(line.place.line) + ":" +
                reason + ":" + std::to_string(line.fields) + " ";
    }
    return text;
}

std::string countsText(const BatchCounts& c) {
    return "blocks " + std::to_string(c.blocks) + " empty " + std::to_string(c.emptyBlocks) +
           " lines " + std::to_string(c.lines) + " batches " + std::to_string(c.batches) +
           " repeats " + std::to_string(c.repeats) + " unparsed " + std::to_string(c.unparsed);
}

// Feeds `bytes` to a table in pieces of `piece` bytes, as a file read in chunks would.
void feed(BatchTable& table, const std::string& name, const std::string& bytes, std::size_t piece) {
    table.beginSource(name);
    MixLogReader reader(table.source());
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(std::string_view(bytes).substr(at, piece));
    reader.finish();
    table.endSource();
}

}  // namespace

TEST_CASE("A mix log file reads as its batches, each once, where it first appeared") {
    const std::string b1 = batchLine(1001), b2 = batchLine(1002), b3 = batchLine(1003),
                      b4 = batchLine(1004);
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string expected;
        const char* counts;
    };
    const std::string longLine(MixLogReader::kMaxLineBytes * 3 + 17, '7');
    // A batch line padded with blanks to the bound exactly, and one byte past it.
    const auto padded = [](std::string line, std::size_t size) {
        line.resize(size, ' ');
        return line;
    };
    const std::string atBound = padded(batchLine(1005), MixLogReader::kMaxLineBytes);
    const std::string pastBound = padded(batchLine(1006), MixLogReader::kMaxLineBytes + 1);
    // The same fields' bytes with the comma between the first two moved: another batch.
    std::string b1Moved = b1;
    b1Moved.replace(0, 4, "31, ");
    const Case cases[] = {
        {"one download",
         {block({b1, b2})},
         "1001@0:1:7 1002@0:1:8 ",
         "blocks 1 empty 0 lines 2 batches 2 repeats 0 unparsed 0"},
        // The second download repeats the batches the controller still holds and adds one.
        {"overlapping downloads",
         {block({b1, b2, b3}) + block({b2, b3, b4})},
         "1001@0:1:7 1002@0:1:8 1003@0:1:9 1004@0:2:19 ",
         "blocks 2 empty 0 lines 6 batches 4 repeats 2 unparsed 0"},
        {"a header-only block between two",
         {block({b1}) + header() + block({b1, b2})},
         "1001@0:1:7 1002@0:3:22 ",
         "blocks 3 empty 1 lines 3 batches 2 repeats 1 unparsed 0"},
        // A controller that answered with an empty log: the header and one empty line.
        {"an empty log",
         {block({})},
         "",
         "blocks 1 empty 1 lines 0 batches 0 repeats 0 unparsed 0"},
        {"LF alone",
         {block({b1, b2}, "\n") + block({b2, b3}, "\n")},
         "1001@0:1:7 1002@0:1:8 1003@0:2:17 ",
         "blocks 2 empty 0 lines 4 batches 3 repeats 1 unparsed 0"},
        {"text before the first header and a short line",
         {"notes, by hand\r\n\r\n" + block({b1, "1, 1002, 1500", b2})},
         "1001@0:1:9 1002@0:1:11 ?0:0:1:before:2 ?0:1:10:fields:3 ",
         "blocks 1 empty 0 lines 4 batches 2 repeats 0 unparsed 2"},
        {"a line with one field too many",
         {block({b1 + ", 7"})},
         "?0:1:7:fields:25 ",
         "blocks 1 empty 0 lines 1 batches 0 repeats 0 unparsed 1"},
        {"an over-long line, then the next line whole",
         {block({longLine, b1})},
         "1001@0:1:8 ?0:1:7:long:0 ",
         "blocks 1 empty 0 lines 2 batches 1 repeats 0 unparsed 1"},
        // The last line of a log that came without its CR: no empty line, no line end.
        {"a last line without its end",
         {header() + b1 + "\r\n" + b2},
         "1001@0:1:7 1002@0:1:8 ",
         "blocks 1 empty 0 lines 2 batches 2 repeats 0 unparsed 0"},
        // A download cut while its header was written, then a whole one.
        {"a header cut short",
         {std::string(kMixLogRule) + "\r\n   Korvane Utility: QT4815 V1.1\r\n" + block({b1})},
         "1001@0:2:9 ",
         "blocks 2 empty 1 lines 1 batches 1 repeats 0 unparsed 0"},
        // Blanks around a field are not part of it; any other difference makes another batch.
        {"blanks around fields, and a batch that differs in one field",
         {block({b1, "  " + b1 + "  ", batchLine(1001, 4)})},
         "1001@0:1:7 1001@0:1:9 ",
         "blocks 1 empty 0 lines 3 batches 2 repeats 1 unparsed 0"},
        {"a line at the bound is read, one byte more is too long",
         {block({atBound, pastBound, b1}, "\n")},
         "1005@0:1:7 1001@0:1:9 ?0:1:8:long:0 ",
         "blocks 1 empty 0 lines 3 batches 2 repeats 0 unparsed 1"},
        // A later download in another order, with a line that differs from the batch after
        // the one it follows in one field only.
        {"repeats out of order, and a near repeat",
         {block({b1, b2, b3}) + block({b3, b1, batchLine(1002, 4), b2})},
         "1001@0:1:7 1002@0:1:8 1003@0:1:9 1002@0:2:19 ",
         "blocks 2 empty 0 lines 7 batches 4 repeats 3 unparsed 0"},
        // The moved line comes where the batch after a repeat is looked at first.
        {"fields whose bytes agree but whose commas stand elsewhere",
         {block({b2, b1, b2, b1Moved, b1Moved})},
         "1002@0:1:7 1001@0:1:8 001@0:1:10 ",
         "blocks 1 empty 0 lines 5 batches 3 repeats 2 unparsed 0"},
        // 24 empty fields are a batch with no bytes of its own, here the file's first.
        {"a batch of empty fields",
         {block({std::string(23, ','), ", , , , , , , , , , , , , , , , , , , , , , , ", b1})},
         "@0:1:7 1001@0:1:9 ",
         "blocks 1 empty 0 lines 3 batches 2 repeats 1 unparsed 0"},
        // Repeats are looked for within each file only.
        {"two files with the same batch",
         {block({b1, b2}), block({b2, b3})},
         "1001@0:1:7 1002@0:1:8 1002@1:1:7 1003@1:1:8 ",
         "blocks 2 empty 0 lines 4 batches 4 repeats 0 unparsed 0"},
    };
    for (const Case& c : cases) {
        // Whole, in odd pieces, and a byte at a time: where a read ends must not matter.
        for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{7}, std::size_t{1}}) {
            CAPTURE(c.name);
            CAPTURE(piece);
            BatchTable table;
            for (std::size_t i = 0; i < c.files.size(); ++i)
                feed(table, "f" + std::to_string(i), c.files[i], piece);
            CHECK(describe(table) == c.expected);
            CHECK(countsText(table.counts()) == c.counts);
        }
    }
}

TEST_CASE("A batch keeps its fields byte for byte, code-page bytes included") {
    BatchTable table;
    std::string line = batchLine(1001);
    line.replace(line.find("AUTO"), 4, "M\xE9L");
    feed(table, "f", block({line}), 5);
    REQUIRE(table.batches().size() == 1);
    const MixLogBatch& batch = table.batches()[0];
    CHECK(batch.field(MixLogColumn::WaterMode) == "M\xE9L");
    CHECK(batch.field(MixLogColumn::RecipeNo) == "3");
    CHECK(batch.field(MixLogColumn::Error) == "-1.5");
    CHECK(batch.field(MixLogColumn::Date) == "04/03/24");
}

TEST_CASE("The counts of each file stand beside the counts of all") {
    BatchTable table;
    feed(table, "north", block({batchLine(1), batchLine(2)}) + block({batchLine(2)}), 4096);
    feed(table, "south", header() + "x\r\n", 4096);
    CHECK(table.sourceCount() == 2);
    CHECK(table.sourceName(1) == "south");
    CHECK(countsText(table.counts(0)) == "blocks 2 empty 0 lines 3 batches 2 repeats 1 unparsed 0");
    CHECK(countsText(table.counts(1)) == "blocks 1 empty 0 lines 1 batches 0 repeats 0 unparsed 1");
    CHECK(countsText(table.counts()) == "blocks 3 empty 0 lines 4 batches 2 repeats 1 unparsed 1");
}

TEST_CASE("Files are read only when they are ordinary files") {
    TempDir dir;
    const auto file = dir.path() / "KorvaneMixLog.txt";
    REQUIRE(bytefiles::write(file, block({batchLine(1), batchLine(2)}) + block({batchLine(2)})));

    BatchTable table;
    CHECK(table.addFile(file, "KorvaneMixLog.txt") == "");
    CHECK(table.batches().size() == 2);

    SUBCASE("a missing file leaves the table as it was") {
        CHECK(table.addFile(dir.path() / "missing.txt", "missing.txt") != "");
        CHECK(table.sourceCount() == 1);
        CHECK(countsText(table.counts()) ==
              "blocks 2 empty 0 lines 3 batches 2 repeats 1 unparsed 0");
    }
    SUBCASE("a folder is refused") {
        const std::string error = table.addFile(dir.path(), "dir");
#ifdef _WIN32
        CHECK(error != "");  // Windows does not open a folder as a file at all
#else
        CHECK(error == "not an ordinary file");
#endif
        CHECK(table.sourceCount() == 1);
    }
#ifndef _WIN32
    SUBCASE("a FIFO is refused at once, without waiting for a writer") {
        const auto fifo = dir.path() / "fifo.txt";
        REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
        CHECK(table.addFile(fifo, "fifo.txt") == "not an ordinary file");
        // Behind a link too.
        std::filesystem::create_symlink(fifo, dir.path() / "link.txt");
        CHECK(table.addFile(dir.path() / "link.txt", "link.txt") == "not an ordinary file");
        CHECK(table.sourceCount() == 1);
    }
    SUBCASE("a link to an ordinary file is read") {
        std::filesystem::create_symlink(file, dir.path() / "link.txt");
        CHECK(table.addFile(dir.path() / "link.txt", "link.txt") == "");
        CHECK(table.batches().size() == 4);
    }
#endif
}
