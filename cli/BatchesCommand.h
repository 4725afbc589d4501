#pragma once

#include "cli/CliOptions.h"

#include <cstdio>

// `korvane batches FILE...`: the batches of one or more mix log files, each batch once, with a
// summary and, with --csv, the CSV a spreadsheet reads. Files only: no port is opened.
//
// The summary goes to `out`, or to `err` when the CSV goes to standard output: per file its
// blocks, lines, batches, repeats dropped and unparsed lines, each unparsed line's place, and
// with several files the totals. Exit status 0; 1 when any line was unparsed (the CSV is still
// written); 2 when a file cannot be read (then no CSV is written) or the CSV cannot be.
int batchesCommand(const CliOptions& options, std::FILE* out, std::FILE* err);
