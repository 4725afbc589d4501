#include "FolderClaim.h"

#include "CommitRecord.h"
#include "Texts.h"

std::string folderRefusal(const FolderLock& lock, const std::filesystem::path& folder,
                          bool writes) {
    switch (lock.state()) {
        case FolderLock::State::Held:
            return {};
        case FolderLock::State::Busy:
            return texts::folderInUse(folder);
        case FolderLock::State::Unavailable:
            break;
    }
    return writes ? std::string(texts::kInvalidDirectory) : std::string();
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
    std::string refusal = folderRefusal(lock, folder, writes);
    return refusal.empty() ? unfinishedCommitRefusal(folder) : refusal;
}
