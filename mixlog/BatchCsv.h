#pragma once

#include "mixlog/BatchTable.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The batches as CSV (RFC 4180) for a spreadsheet: a header row of the 24 column names, then
// one row per batch, every row ended CR LF, text in UTF-8 decoded from the PC's code page. A
// field is quoted when it holds a comma, a double quote, a CR or an LF (a quote doubled inside).
// With more than one source the first column, "Source", names the batch's file.

// One field, quoted where it must be.
std::string csvField(std::string_view utf8);

// Writes the CSV of `rows` (indices into table.batches()) through `write`, in pieces of at
// most some kilobytes; stops and returns false as soon as `write` returns false.
bool writeBatchCsv(const BatchTable& table, const std::vector<std::size_t>& rows,
                   const std::function<bool(std::string_view)>& write);

// The same into a file, whole or not at all: written to a new temporary file beside `target`,
// flushed, and moved over it. Returns the empty text on success, else the system's words (then
// `target` is as it was and no temporary file stays).
std::string writeBatchCsvFile(const std::filesystem::path& target, const BatchTable& table,
                              const std::vector<std::size_t>& rows);
