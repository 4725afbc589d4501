#pragma once

#include "cli/CliOptions.h"

// Runs one parsed command to its end on this thread and gives the exit status.
int runCommand(const CliOptions& options);
