#pragma once

#include "mixlog/MixLogBatch.h"
#include "mixlog/MixLogReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// What reading found, over one file or all of them.
struct BatchCounts {
    std::uint64_t blocks = 0;
    std::uint64_t emptyBlocks = 0;  // blocks without a log line (the controller did not answer)
    std::uint64_t lines = 0;        // the controller's lines: batches + repeats + unparsed
    std::uint64_t batches = 0;
    std::uint64_t repeats = 0;  // lines equal in all 24 fields to an earlier one of the same file
    std::uint64_t unparsed = 0;
};

// A line that is not a batch, where it stands and why. Only the start of it is kept.
struct UnparsedLine {
    std::uint32_t source = 0;
    MixLogPlace place;
    UnparsedReason reason = UnparsedReason::FieldCount;
    std::size_t fields = 0;
    std::string bytes;  // at most BatchTable::kKeptUnparsedBytes, in the PC's code page
};

// The batches of one or more mix log files: each file's lines equal in all 24 fields are one
// batch, kept where it first appeared; nothing is merged across files; the order is the order
// of first appearance, file after file. Memory: each batch's fields once, end to end in large
// blocks the table keeps (no allocation per batch), plus a hash index of the file being read
// (cleared after it); unparsed lines beyond kKeptUnparsed are only counted.
// Thread: one at a time.
class BatchTable {
public:
    static constexpr std::size_t kKeptUnparsed = 1000;
    static constexpr std::size_t kKeptUnparsedBytes = 120;

    BatchTable();
    ~BatchTable();
    // Moved only between sources (no beginSource() without its endSource()): the open
    // source's sink points at the table.
    BatchTable(BatchTable&&) noexcept;
    BatchTable& operator=(BatchTable&&) noexcept;

    // Reads one file as the next source, named `name` (UTF-8, for the Source column). Returns
    // the empty text on success; on failure the system's words, and the table is as before.
    std::string addFile(const std::filesystem::path& path, std::string name);

    // The same from bytes in memory, fed in pieces: beginSource(name), then feed() and
    // finish() on a MixLogReader over source(), then endSource().
    void beginSource(std::string name);
    MixLogSink& source();
    void endSource();

    std::size_t sourceCount() const { return m_sources.size(); }
    const std::string& sourceName(std::size_t source) const { return m_sources[source].name; }
    const BatchCounts& counts(std::size_t source) const { return m_sources[source].counts; }
    // All sources together.
    const BatchCounts& counts() const { return m_total; }

    // Valid while the table lives (the batches' fields are the table's).
    const std::vector<MixLogBatch>& batches() const { return m_batches; }
    // The first kKeptUnparsed unparsed lines of all sources, in order; counts().unparsed has
    // them all.
    const std::vector<UnparsedLine>& unparsed() const { return m_unparsed; }

private:
    class Reading;
    struct Source {
        std::string name;
        BatchCounts counts;
    };
    // Where the batches' bytes stand: the blocks in use and what the last one holds.
    struct Mark {
        std::size_t sources, batches, unparsed, blocks, blockUsed;
        BatchCounts total;
    };
    Mark mark() const;
    void rollBack(const Mark& to);
    // A place for `size` bytes (at most kBlockBytes) that stays where it is.
    char* store(std::size_t size);

    // Large enough that the blocks cost nothing next to the batches, small enough that a file
    // of a few batches does not hold much.
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = kBlockBytes;  // bytes used in the last block
    std::vector<Source> m_sources;
    std::vector<MixLogBatch> m_batches;
    std::vector<UnparsedLine> m_unparsed;
    BatchCounts m_total;
    std::unique_ptr<Reading> m_reading;
};
