#pragma once

#include "protocol/Line.h"
#include "protocol/Pace.h"
#include "protocol/View.h"

#include "port/Timing.h"

#include <filesystem>

// Everything one run needs: the line, the view, the waits, the pace its exchanges go at, how many
// earlier versions a backup keeps, and the backup folder.
struct Transfer {
    Line& line;
    View& view;
    Timing timing;
    Pace pace = Pace::standard();
    // How many earlier versions a backup keeps in the folder's History; 0 keeps all.
    int historyKeep = 0;
    // The backup folder of this run, given when it starts: a folder chosen meanwhile is the
    // next run's, so one run never spreads over two folders.
    std::filesystem::path folder{};
    // The sections are read to be compared with their files, not kept: the progress says so.
    bool comparing = false;
};
