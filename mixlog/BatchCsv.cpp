/*
 * Turns chosen batches of a table into CSV text, and writes it either through a caller's callback
 * or whole into a file. writeBatchCsv gathers rows in one string and hands it to the callback once
 * it reaches 64 KiB. writeBatchCsvFile feeds that callback into a new temporary file, syncs it,
 * and renames it over the target.
 */
#include "mixlog/BatchCsv.h"

#include "pc/OwnFile.h"
#include "pc/SafeFiles.h"
#include "pc/Utf8Text.h"

#include <system_error>

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::string_view kSourceColumn = "Source";

}  // namespace

// A field without special characters is returned as it stands. For example, abc stays abc, while
// a"b becomes "a""b".
std::string csvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(utf8);
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool writeBatchCsv(const BatchTable& table, const std::vector<std::size_t>& rows,
                   const std::function<bool(std::string_view)>& write) {
    // With a single source every row would name the same file, so the column is left out.
    const bool withSource = table.sourceCount() > 1;
    std::string piece;
    // A piece is handed over only once it holds at least kPieceBytes. It can therefore run past
    // that size by up to one row.
    const auto endRow = [&]() {
        piece += "\r\n";
        if (piece.size() < kPieceBytes)
            return true;
        const bool ok = write(piece);
        piece.clear();
        return ok;
    };

    if (withSource)
        piece += std::string(kSourceColumn) + ',';
    const auto& names = mixLogColumnNames();
    for (std::size_t i = 0; i < kMixLogColumns; ++i) {
        if (i > 0)
            piece += ',';
        piece += csvField(names[i]);
    }
    if (!endRow())
        return false;

    for (const std::size_t row : rows) {
        const MixLogBatch& batch = table.batches()[row];
        if (withSource)
            piece += csvField(table.sourceName(batch.source())) + ',';
        for (std::size_t i = 0; i < kMixLogColumns; ++i) {
            if (i > 0)
                piece += ',';
            // Batches keep their fields in the PC's eight-bit code page. They are decoded here so
            // the CSV is UTF-8.
            piece += csvField(utf8FromEightBit(batch.field(i)));
        }
        if (!endRow())
            return false;
    }
    // The remainder is empty only when the last row's endRow has just flushed it.
    return piece.empty() || write(piece);
}

std::string writeBatchCsvFile(const std::filesystem::path& target, const BatchTable& table,
                              const std::vector<std::size_t>& rows) {
    // The temporary file sits beside the target, so that the last step is a rename within one
    // folder: a reader of the target sees the old CSV or the new one, never a part.
    std::filesystem::path name = ".";
    // For target out.csv this gives .out.csv.<tag>.tmp in the same folder.
    name += target.filename();
    name += "." + uniqueTag() + ".tmp";
    const std::filesystem::path temporary = target.parent_path() / name;
    OwnFile file;
    // CreateNew refuses an existing file, so the temporary is never someone else's file.
    if (!file.open(temporary, OwnFile::Mode::CreateNew))
        return file.error();
    std::string error;
    const bool written =
        writeBatchCsv(table, rows, [&file](std::string_view bytes) { return file.write(bytes); });
    if (!written)
        error = file.error();
    // The file is closed even after a failed write. The first error found is the one reported.
    if (!file.close() && error.empty())
        error = file.error();
    // The data is synced before the rename, so the renamed file holds it all.
    if (error.empty() && !syncFile(temporary))
        error = lastSystemError();
    if (error.empty() && !replaceFile(temporary, target))
        error = lastSystemError();
    if (!error.empty()) {
        // The removal's own error is dropped, so the caller sees the failure that caused it.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
}
