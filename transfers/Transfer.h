#pragma once

#include "Line.h"
#include "Pace.h"
#include "View.h"

#include "Timing.h"

#include <filesystem>
#include <string>

// The values the transfer procedures share while one runs. One object per run, owned by
// whoever starts it; no globals.
struct TransferState {
    bool TransferFailed = false;         // set by the failing step, cleared when a run starts
    bool SectionDone = false;            // ends the current receive, send or line-reading loop
    bool ReplyOk = false;                // result of the last ReadReply
    std::string RxLine;                  // the last reply line, without its CR
    std::filesystem::path TransferFile;  // the current transfer's file
    int MaxRecipe = -99;                 // highest recipe to back up; -99 until one is accepted
};

// Everything one run needs: the line, the view, the waits, the shared state, the pace its
// exchanges go at, how many earlier versions a backup keeps, and the backup folder.
struct Transfer {
    Line& line;
    View& view;
    Timing timing;
    TransferState state{};
    Pace pace = Pace::standard();
    // How many earlier versions a backup keeps in the folder's History; 0 keeps all.
    int historyKeep = 0;
    // The backup folder of this run, given when it starts: a folder chosen meanwhile is the
    // next run's, so one run never spreads over two folders.
    std::filesystem::path folder{};
};
