#pragma once

#include "pc/FolderLock.h"
#include "protocol/Transfer.h"
#include "report/Outcome.h"
#include "store/BackupReading.h"

#include <filesystem>
#include <string_view>

// The Full branch of the "Restore" click: the folder taken for the run, all nine files read
// and checked, the question whether to overwrite the controller, then sections 1 to 9 until
// one fails, then the final status step. The files are read once, whole (at most
// texts::kMaxBackupBytes together), and exactly the bytes checked are sent, whatever happens
// to the files meanwhile.
//
// Outcome: Success; NotStarted (no port open, the folder in use by another run or holding a
// cut-off backup that cannot be finished, a section file missing, unreadable, unsafe or the
// set too large: nothing sent); Declined (the question was answered Cancel: nothing sent,
// status untouched); Failed (a refused or unanswered section, or a line that would not go
// quiet after the question: nothing sent); Cancelled.
Outcome restoreFullSet(Transfer& t);

// The same for a caller that has taken the folder already (`lock`): `files` receives the set
// as it was read and sent.
Outcome restoreFullInHeldFolder(Transfer& t, const FolderLock& lock,
                                const std::filesystem::path& folder, SectionFiles& files);

// How one section ended, for the branch that decides the final status.
enum class RestoreSectionEnd {
    Sent,      // acknowledged with "!"
    Failed,    // no answer, or another answer
    NotFound,  // no readable file; nothing was sent
    Stopped,   // the user stopped the transfer
};

// One section, `bytes` sent as they are, ending with its closing wait (not after a stop).
// What failed is reported to the view as it happens.
RestoreSectionEnd RestoreSection(Transfer& t, int n, std::string_view bytes);

// The final status step shared by both restore modes: "Error - Incomplete restore" when a
// section or value `failed`, else "Successful restore".
Outcome finishRestore(Transfer& t, bool failed);
