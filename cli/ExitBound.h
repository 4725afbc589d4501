#pragma once

#include <chrono>

// The last steps of a finished run (closing the port, the runtime's own exit) must not keep
// the program from ending, whatever the system does with a cancelled read (runs under Wine
// were reported never to end). After endWithin() the process ends by itself with
// `status` once `bound` has passed, unless it has ended before; a note on standard error says
// so. Everything the run prints must be out before the call (the terminal view flushes each
// line). The watch runs on a thread of its own that takes no stop signal.
void endWithin(std::chrono::milliseconds bound, int status);

// How long a finished run may take to close its port and end.
inline constexpr std::chrono::milliseconds kExitBound{5000};
