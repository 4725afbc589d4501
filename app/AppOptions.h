#pragma once

#include "app/DriveList.h"
#include "form/TransferJobs.h"
#include "port/Timing.h"

#include <filesystem>
#include <functional>
#include <vector>

class Dialogs;

// What the main window is built with. The program takes the defaults; the window tests
// put in their own dialogs, transfers, help files, drives and waits.
struct AppOptions {
    Dialogs* dialogs = nullptr;  // not owned; null: the real message boxes and file dialog
    Timing timing = Timing::production();
    TransferJobs jobs = realTransferJobs();
    std::vector<std::filesystem::path> helpFiles;  // empty: defaultHelpFiles(<program folder>)
    DriveList::Provider drives;                    // null: the system's drives
    std::filesystem::path workingFolder;           // empty: the current working folder
    std::function<void()> beforeProbe;             // runs on the link thread before discovery
};
