#include "store/FolderClaim.h"

#include "store/CommitRecord.h"
#include "store/History.h"

std::optional<RunEvent> folderRefusal(const FolderLock& lock, const std::filesystem::path& folder,
                                      bool writes) {
    switch (lock.state()) {
        case FolderLock::State::Held:
            return std::nullopt;
        case FolderLock::State::Busy:
            return events::failure(Cause::FolderInUse, folder);
        case FolderLock::State::NoFolder:
        case FolderLock::State::ReadOnlyDisk:
            // Nothing can be written there, so a reader has no other run to fear; it finds
            // what the folder holds, or says in its own words that it holds nothing.
            if (writes)
                return events::failure(Cause::InvalidDirectory);
            return std::nullopt;
        case FolderLock::State::Unavailable:
            break;
    }
    // A run never goes on without the lock.
    RunEvent refusal = events::failure(Cause::FolderNotLockable, lock.path(), lock.failure());
    refusal.reading = !writes;
    return refusal;
}
FolderLock::Use readerUse(const std::filesystem::path& folder) {
    return hasCommitRecord(folder) ? FolderLock::Use::Exclusive : FolderLock::Use::Shared;
}

std::optional<RunEvent> unfinishedCommitRefusal(const std::filesystem::path& folder) {
    const CommitFinish finish = finishCommitInHeldFolder(folder);
    if (finish.state == CommitFinish::State::Failed)
        return events::failure(Cause::UnfinishedCommit, folder, finish.cause);
    return std::nullopt;
}

std::optional<RunEvent> sectionSetRefusal(const FolderLock& lock,
                                          const std::filesystem::path& folder, bool writes) {
    if (auto refusal = folderRefusal(lock, folder, writes))
        return refusal;
    if (auto refusal = unfinishedCommitRefusal(folder))
        return refusal;
    // A backup keeps the set it replaces in History: never through a link out of the folder.
    if (writes && !history::isFolderOrAbsent(history::folderOf(folder)))
        return events::failure(Cause::HistoryNotFolder, history::folderOf(folder));
    return std::nullopt;
}
