#include "cli/BatchesCommand.h"

#include "cli/ExitStatus.h"
#include "cli/ProgramArguments.h"
#include "mixlog/BatchCsv.h"
#include "mixlog/BatchFilter.h"
#include "mixlog/BatchTable.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The name each file goes by in the summary and the Source column: its own name, or the path
// as typed where two files share a name.
std::vector<std::string> sourceNames(const CliOptions& o) {
    std::vector<std::string> names;
    std::multiset<std::string> seen;
    for (const auto& file : o.files) {
        names.push_back(pathText(file.filename()));
        seen.insert(names.back());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (seen.count(names[i]) > 1)
            names[i] = o.fileArguments[i];
    }
    return names;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string countsLine(const BatchCounts& c) {
    std::string text = plural(c.blocks, "block", "blocks");
    if (c.emptyBlocks > 0)
        text += " (" + std::to_string(c.emptyBlocks) + " without lines)";
    return text + ", " + plural(c.lines, "line", "lines") + ", " +
           plural(c.batches, "batch", "batches") + ", " + plural(c.repeats, "repeat", "repeats") +
           " dropped, " + plural(c.unparsed, "unparsed line", "unparsed lines");
}

// The start of a line as a terminal may show it: printable ASCII as it is, every other byte as
// \xHH, a backslash as \\.
std::string shown(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return text;
}

// A file name as a terminal may show it: control bytes as \xHH, everything else as it is (a
// name in UTF-8 stays readable).
std::string nameShown(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::string reasonText(const UnparsedLine& line) {
    switch (line.reason) {
        case UnparsedReason::BeforeHeader:
            return "before the first header";
        case UnparsedReason::TooLong:
            return "longer than " + std::to_string(MixLogReader::kMaxLineBytes) + " bytes";
        case UnparsedReason::FieldCount:
            break;
    }
    return plural(line.fields, "field", "fields") + ", not " + std::to_string(kMixLogColumns);
}

void printSummary(const BatchTable& table, std::size_t shownRows, bool filtered, std::FILE* to) {
    for (std::size_t s = 0; s < table.sourceCount(); ++s)
        std::fprintf(to, "%s: %s\n", nameShown(table.sourceName(s)).c_str(),
                     countsLine(table.counts(s)).c_str());
    if (table.sourceCount() > 1)
        std::fprintf(to, "All files: %s\n", countsLine(table.counts()).c_str());
    for (const UnparsedLine& line : table.unparsed()) {
        std::fprintf(to, "Unparsed: %s, block %llu, line %llu (%s): %s\n",
                     nameShown(table.sourceName(line.source)).c_str(),
                     static_cast<unsigned long long>(line.place.block),
                     static_cast<unsigned long long>(line.place.line), reasonText(line).c_str(),
                     shown(line.bytes).c_str());
    }
    const std::uint64_t more = table.counts().unparsed - table.unparsed().size();
    if (more > 0)
        std::fprintf(to, "Unparsed: %llu more lines not listed\n",
                     static_cast<unsigned long long>(more));
    if (filtered)
        std::fprintf(to, "In the filter: %s\n", plural(shownRows, "batch", "batches").c_str());
}

}  // namespace

int batchesCommand(const CliOptions& o, std::FILE* out, std::FILE* err) {
    const auto complain = [err](const std::string& text) {
        std::fprintf(err, "korvane: %s\n", text.c_str());
        std::fflush(err);
    };
    // The CSV never takes the place of a mix log it is made from: that file is the only record
    // of the batches.
    if (o.csv) {
        for (const auto& file : o.files) {
            std::error_code ec;
            if (std::filesystem::equivalent(*o.csv, file, ec)) {
                complain("the CSV " + pathText(*o.csv) + " would replace the mix log file " +
                         pathText(file));
                return kExitUsage;
            }
        }
    }
    // Every file first: a CSV of only some of them would pass for the whole record.
    BatchTable table;
    const std::vector<std::string> names = sourceNames(o);
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        if (const std::string error = table.addFile(o.files[i], names[i]); !error.empty()) {
            complain("cannot read " + pathText(o.files[i]) + ": " + error);
            return kExitUsage;
        }
    }

    BatchFilter filter;
    filter.from = o.from;
    filter.to = o.to;
    filter.recipe = o.recipe;
    const std::vector<std::size_t> rows = filteredBatches(table, filter);
    const bool filtered = o.from || o.to || o.recipe;

    std::FILE* summary = o.csvToStdout ? err : out;
    printSummary(table, rows.size(), filtered, summary);
    std::fflush(summary);

    if (o.csvToStdout) {
#ifdef _WIN32
        // The CSV's own CR LF, not a CR added before each LF.
        _setmode(_fileno(out), _O_BINARY);
#endif
        const bool written = writeBatchCsv(table, rows, [out](std::string_view piece) {
            return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
        });
        if (!written || std::fflush(out) != 0) {
            complain("cannot write the CSV to standard output");
            return kExitUsage;
        }
    } else if (o.csv) {
        if (const std::string error = writeBatchCsvFile(*o.csv, table, rows); !error.empty()) {
            complain("cannot write " + pathText(*o.csv) + ": " + error);
            return kExitUsage;
        }
        std::fprintf(summary, "CSV written: %s (%s)\n", pathText(*o.csv).c_str(),
                     plural(rows.size(), "batch", "batches").c_str());
    }
    return table.counts().unparsed > 0 ? kExitFailed : kExitSuccess;
}
