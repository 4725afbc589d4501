#pragma once

#include "Outcome.h"
#include "TransferState.h"

#include <filesystem>
#include <functional>
#include <string>

struct MixLogHeader {
    std::string versionLabel = "QT4815 V1.1";
    // The time stamp's two halves, taken date first, time second, in the system's forms.
    std::function<std::string()> dateText;
    std::function<std::string()> timeText;
};

// The "Download" click after the save-as dialog: `file` is the name the dialog returned
// (empty after a cancel). Appends one block to the file.
Outcome CmdMixLog_Download(Transfer& t, const std::filesystem::path& file,
                           const MixLogHeader& header);
