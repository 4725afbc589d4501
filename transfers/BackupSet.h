#pragma once

#include <array>
#include <filesystem>
#include <string>

// The nine section files of one Full backup, received into temporary files beside the set
// they will replace and moved into place together only once all nine have come. A run that
// fails or is stopped leaves the previous 1.KVX … 9.KVX as they were and keeps what it did
// receive in a folder of its own. No temporary file outlives the object; one left by a run
// that crashed is removed by the next run in the same folder.
//
// Thread: the one that runs the backup.
class SectionSet {
public:
    static constexpr int kSections = 9;

    explicit SectionSet(std::filesystem::path folder);
    ~SectionSet();
    SectionSet(const SectionSet&) = delete;
    SectionSet& operator=(const SectionSet&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Where section n is received: a name a restore never picks up.
    std::filesystem::path temporary(int n) const;

    // Removes temporary section files that an earlier run left behind (it crashed or the
    // power went). Only names this class makes are touched.
    void removeStale() const;
    // True when every n.KVX is either absent or an ordinary file that is not read-only, so it
    // can be replaced.
    bool targetsReplaceable() const;
    // True when the folder holds any n.KVX: there is an earlier backup to keep unchanged.
    bool previousExists() const;

    // Section n came whole ("]" arrived), or was cut short.
    void markReceived(int n) { m_received[n] = true; }
    void markCut(int n) { m_cut = n; }

    struct CommitResult {
        bool done = false;  // all nine are in place
        int moved = 0;      // how many replaced their n.KVX before a failure (1 … moved)
    };
    // Flushes all nine to the disk, then moves them into place one after another (the moves
    // take no time compared with the flushes, so a power cut meets the folder between two of
    // them only in a window of a few milliseconds), then flushes the folder.
    CommitResult commit();

    // Moves what was received into a new subfolder "Incomplete backup YYYY-MM-DD HHMMSS":
    // the sections that came whole as n.KVX, the cut one as "n (incomplete).KVX" when it holds
    // anything. Returns that folder, or an empty path when nothing had come or the folder could
    // not be made (the temporaries are removed either way).
    std::filesystem::path keepIncomplete();

private:
    void removeTemporaries() const;

    std::filesystem::path m_folder;
    std::array<bool, kSections + 1> m_received{};
    int m_cut = 0;
};
