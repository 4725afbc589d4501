#pragma once

// How a transfer ended, for the caller that decides what follows (the window's buttons, the
// command line's exit status). The status line already says it in the user's words.
enum class Outcome {
    Success,
    Failed,      // the exchange or a file failed after something was sent
    NotStarted,  // a folder or file problem found before anything was sent
    Declined,    // the overwrite question was answered Cancel
    Cancelled,   // the user stopped it
};
