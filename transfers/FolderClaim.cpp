#include "FolderClaim.h"

#include "CommitRecord.h"
#include "History.h"
#include "Texts.h"

std::string folderRefusal(const FolderLock& lock, const std::filesystem::path& folder,
                          bool writes) {
    switch (lock.state()) {
        case FolderLock::State::Held:
            return {};
        case FolderLock::State::Busy:
            return texts::folderInUse(folder);
        case FolderLock::State::NoFolder:
        case FolderLock::State::ReadOnlyDisk:
            // Nothing can be written there, so a reader has no other run to fear; it finds
            // what the folder holds, or says in its own words that it holds nothing.
            return writes ? std::string(texts::kInvalidDirectory) : std::string();
        case FolderLock::State::Unavailable:
            break;
    }
    // A run never goes on without the lock.
    return texts::folderNotLockable(writes ? texts::kInvalidDirectory : texts::kError, lock.path(),
                                    lock.failure());
}
FolderLock::Use readerUse(const std::filesystem::path& folder) {
    return hasCommitRecord(folder) ? FolderLock::Use::Exclusive : FolderLock::Use::Shared;
}

std::string unfinishedCommitRefusal(const std::filesystem::path& folder) {
    const CommitFinish finish = finishCommitInHeldFolder(folder);
    if (finish.state == CommitFinish::State::Failed)
        return texts::unfinishedCommit(folder, finish.cause);
    return {};
}

std::string sectionSetRefusal(const FolderLock& lock, const std::filesystem::path& folder,
                              bool writes) {
    if (std::string refusal = folderRefusal(lock, folder, writes); !refusal.empty())
        return refusal;
    if (std::string refusal = unfinishedCommitRefusal(folder); !refusal.empty())
        return refusal;
    // A backup keeps the set it replaces in History: never through a link out of the folder.
    if (writes && !history::isFolderOrAbsent(history::folderOf(folder)))
        return texts::historyNotFolder(history::folderOf(folder));
    return {};
}
