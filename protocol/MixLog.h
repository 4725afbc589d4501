#pragma once

#include "protocol/MixLogClock.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"
#include "report/Texts.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct MixLogHeader {
    std::string versionLabel = "QT4815 V1.1";
    // The time stamp's two halves, taken date first, time second, in the system's forms.
    std::function<std::string()> dateText = systemDateText;
    std::function<std::string()> timeText = systemTimeText;
};

// The six lines that open every block of the mix log file, without their line ends.
std::vector<std::string> mixLogHeaderLines(const MixLogHeader& header);

// The "Download" click after the save-as dialog: `file` is the name the dialog returned
// (empty after a cancel). Appends one block to the file, never truncating it.
// NotStarted: no name, or the file cannot be opened or its header written (nothing sent).
// Failed: no answer to the probe, the file stopped taking lines during the log, or the line
// would not go quiet before the first command (nothing sent).
Outcome downloadMixLog(Transfer& t, const std::filesystem::path& file, const MixLogHeader& header);
