#pragma once

#include "report/RunEvent.h"

#include <string>

namespace texts {

// The words both edges show for an event, exactly as the user reads them on the status line
// or the terminal, bytes as they came (the controller's and the file system's own). A final
// status comes without its note (RunEvent::note), which each edge places in its own way. The
// window and the command line add their own words around these (form/RunStatus.cpp,
// cli/TerminalView.cpp); nothing else makes a run's words.
std::string words(const RunEvent& event);

}  // namespace texts
