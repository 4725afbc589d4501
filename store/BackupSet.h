#pragma once

#include "store/CommitRecord.h"

#include <array>
#include <filesystem>
#include <string>

// The nine section files of one Full backup, received into temporary files beside the set
// they will replace and moved into place together only once all nine have come. A run that
// fails or is stopped leaves the previous 1.KVX … 9.KVX as they were and keeps what it did
// receive in a folder of its own. The temporary names carry a tag of this run, so no two runs
// share one. No temporary file outlives the object, except those a cut-off commit still has
// to move (see CommitRecord.h); one left by a run that crashed is removed by the next run in
// the same folder.
//
// The caller holds the folder (FolderLock) for as long as the object lives.
// Thread: the one that runs the backup.
class SectionSet {
public:
    static constexpr int kSections = 9;

    explicit SectionSet(std::filesystem::path folder);
    ~SectionSet();
    SectionSet(const SectionSet&) = delete;
    SectionSet& operator=(const SectionSet&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Where section n is received: a name a restore never picks up, and no other run's.
    std::filesystem::path temporary(int n) const;

    // Removes temporary files that an earlier run left behind (it crashed or the power went).
    // Only names this program makes are touched. Not while a commit record waits: its files
    // are the rest of a set.
    void removeStale() const;
    // True when every n.KVX is either absent or an ordinary file that is not read-only, so it
    // can be replaced.
    bool targetsReplaceable() const;
    // True when the folder holds any n.KVX: there is an earlier backup to keep unchanged.
    bool previousExists() const;

    // What the sections still to come may hold: the bound of a whole set (what a restore
    // reads, texts::kMaxBackupBytes) less what the sections received so far hold.
    std::size_t room() const;

    // Section n came whole ("]" arrived), or was cut short.
    void markReceived(int n) { m_received[n] = true; }
    void markCut(int n) { m_cut = n; }

    // How a file is moved over another during the commit (a test fails the k-th move).
    void setReplaceStep(commitrecord::ReplaceStep step) { m_replace = std::move(step); }

    // The commit first moves the set it replaces into History (see History.h), as part of
    // the same recorded moves.
    void keepPreviousInHistory() { m_keepHistory = true; }
    // True when all nine were received and the folder's 1.KVX … 9.KVX hold the same bytes:
    // then there is nothing to commit.
    bool sameAsPrevious() const;

    struct CommitResult {
        bool done = false;  // all nine are in place
        int moved = 0;      // how many replaced their n.KVX before a failure (1 … moved)
        // After a failure that moved some: the rest wait under their temporary names, named
        // by the folder's commit record, for the next run to move.
        bool waiting = false;
        std::string failure;  // what failed, in the system's words
        // Where the previous set goes (or went) under History; empty when none was kept.
        std::filesystem::path version;
    };
    // Flushes all nine to the disk, writes the commit record, then moves the previous set into
    // History (when asked to) and the nine into place one after another, flushes the folder
    // and removes the record. A failure before the first move leaves the previous set and no
    // record; one after it keeps the record and the rest.
    CommitResult commit();

    // Moves what was received into a new subfolder "Incomplete backup YYYY-MM-DD HHMMSS":
    // the sections that came whole as n.KVX, the cut one as "n (incomplete).KVX" when it holds
    // anything. Returns that folder, or an empty path when nothing had come or the folder could
    // not be made (the temporaries are removed either way).
    std::filesystem::path keepIncomplete();

private:
    void removeTemporaries() const;

    std::filesystem::path m_folder;
    std::string m_tag;
    std::array<bool, kSections + 1> m_received{};
    int m_cut = 0;
    bool m_waiting = false;  // the commit was cut off: its files stay for the next run
    commitrecord::ReplaceStep m_replace;
    bool m_keepHistory = false;
};
