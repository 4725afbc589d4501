#pragma once

#include "pc/FolderLock.h"
#include "report/RunEvent.h"

#include <filesystem>
#include <optional>

// The first steps of every run in a backup folder: the folder taken for this run (FolderLock
// held by the caller for the whole run), then, for the runs on the nine sections, a backup
// that an earlier run left cut off between its moves finished. Each returns the failure that
// refuses the run (nothing sent), or nothing when it may go on.

// A run that writes into the folder needs it for itself; one that only reads goes on without
// the lock only where the folder is missing or on a disk that takes no file at all (a CD, a
// read-only mount), since no run can write there either. Where the lock file can be neither
// opened nor made, every run is refused and told why. Another run's folder is never used.
std::optional<RunEvent> folderRefusal(const FolderLock& lock, const std::filesystem::path& folder,
                                      bool writes);

// How a run that only reads the set (a restore, a comparison) takes the folder: beside other
// readers, unless a cut-off commit waits to be finished, which needs the folder alone.
FolderLock::Use readerUse(const std::filesystem::path& folder);

// A commit record of an earlier Full backup carried out, or the failure saying it cannot be.
std::optional<RunEvent> unfinishedCommitRefusal(const std::filesystem::path& folder);

// Both steps for a run on the nine sections: the folder taken, then a cut-off commit finished;
// for a run that writes, a History that is a link or a file refuses it too.
std::optional<RunEvent> sectionSetRefusal(const FolderLock& lock,
                                          const std::filesystem::path& folder, bool writes);
