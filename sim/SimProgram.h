#pragma once

namespace korvane::sim {

struct SimOptions;

// The whole program after its arguments are read: sets up the state folder,
// the pseudo-terminal and the link, serves until SIGINT or SIGTERM, cleans up.
// Returns the exit code.
int runSim(const SimOptions& options);

}  // namespace korvane::sim
