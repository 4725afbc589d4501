#pragma once

#include "protocol/Transfer.h"
#include "report/Outcome.h"
#include "report/Texts.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The Full branch of the "Back-Up" click: the overwrite question for 1.KVX, then sections
// 1 to 9 until one fails, then the final status ("Successful backup", "Incomplete backup",
// or the folder error left standing).
//
// The set is whole or absent: the sections are received into temporary files in the backup
// folder (the one in use when the run started) and replace 1.KVX … 9.KVX only once all nine
// have come. A run that fails or is stopped leaves the previous files byte for byte, keeps
// what it received in a subfolder "Incomplete backup YYYY-MM-DD HHMMSS", and says so after
// its final status.
//
// The run takes the folder for itself first (another run's folder is refused with its own
// status), and finishes a set that an earlier run left cut off between its moves.
//
// Outcome: Success; Declined (1.KVX exists and the question was answered Cancel: nothing
// sent, status untouched); NotStarted (no port open, the folder in use by another run or
// holding a cut-off set that cannot be finished, or the folder cannot take the set: nothing
// sent); Failed (any later failure, the folder error of a later section included, or a line
// that would not go quiet after the question); Cancelled.
Outcome backupFullSet(Transfer& t);

// How one section ended, for the branch that decides the final status.
enum class BackupSectionEnd {
    Received,     // "]" arrived; the file holds the section
    Failed,       // no response, wrong mode, or the file could not be written
    FileProblem,  // the file could not be created; nothing was sent
    Stopped,      // the user stopped the transfer
};

// Takes each data line of a section as it comes; false when it could not be kept, which fails
// the section.
using SectionLineSink = std::function<bool(const std::string& line)>;

// The read-section exchange for section n, as every reader of sections runs it: the command,
// "Receiving data n" with the dots, the controller's pause, then the reply lines until "]",
// each data line handed to `store`; "Received data n" or the error reported, the dots off at
// the end. When the controller refused or fell silent, `failure` (if given) receives the cause
// reported. At the fast pace a failure also distrusts the pass (see Exchange.h): the caller makes
// it again at the default pace.
BackupSectionEnd ReadSection(Transfer& t, int n, const SectionLineSink& store,
                             std::optional<Cause>* failure = nullptr);

// One section into `file`, made new first (FileProblem when that fails: nothing sent, and the
// caller shows the folder error); what failed is reported to the view as it happens. When the file
// could not be made or written, `fileFailure` (if given) receives what failed in the system's
// words. `room` bounds what the file may take: a section that would pass it stops there (Failed),
// its file keeping the lines that came within it.
BackupSectionEnd BackupSection(Transfer& t, int n, const std::filesystem::path& file,
                               std::string* fileFailure = nullptr,
                               std::size_t room = texts::kMaxBackupBytes);
