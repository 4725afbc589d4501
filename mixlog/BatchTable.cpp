#include "BatchTable.h"

#include <utility>

// The sink of the file being read: finds repeats through a hash index of this file's batches
// (open addressing, each slot a batch's index plus one), counts, and keeps the unparsed lines.
class BatchTable::Reading : public MixLogSink {
public:
    Reading(BatchTable& table, std::uint32_t source) : m_table(table), m_source(source) {}

    void blockStarted(MixLogPlace) override {
        endBlock();
        ++counts().blocks;
        ++m_table.m_total.blocks;
        m_inBlock = true;
    }

    void batchLine(const MixLogFields& fields, MixLogPlace place) override {
        lineSeen(place);
        const std::uint64_t hash = mixLogFieldsHash(fields);
        std::vector<MixLogBatch>& batches = m_table.m_batches;
        std::size_t slot = hash & (m_slots.size() - 1);
        for (; m_slots[slot] != 0; slot = (slot + 1) & (m_slots.size() - 1)) {
            const MixLogBatch& earlier = batches[m_slots[slot] - 1];
            if (earlier.hash() == hash && earlier.sameFields(fields)) {
                ++counts().repeats;
                ++m_table.m_total.repeats;
                return;
            }
        }
        batches.emplace_back(fields, m_source, place);
        m_slots[slot] = static_cast<std::uint32_t>(batches.size());
        ++counts().batches;
        ++m_table.m_total.batches;
        if (++m_used * 2 > m_slots.size())
            grow();
    }

    void unparsedLine(std::string_view bytes, MixLogPlace place, UnparsedReason reason,
                      std::size_t fields) override {
        lineSeen(place);
        ++counts().unparsed;
        ++m_table.m_total.unparsed;
        if (m_table.m_unparsed.size() < kKeptUnparsed) {
            m_table.m_unparsed.push_back({m_source, place, reason, fields,
                                          std::string(bytes.substr(0, kKeptUnparsedBytes))});
        }
    }

    // The end of the file: a last block with nothing after its header is an empty one.
    void end() { endBlock(); }

private:
    BatchCounts& counts() { return m_table.m_sources[m_source].counts; }

    void lineSeen(MixLogPlace place) {
        ++counts().lines;
        ++m_table.m_total.lines;
        if (place.block != 0)
            m_blockHasLines = true;
    }

    void endBlock() {
        if (m_inBlock && !m_blockHasLines) {
            ++counts().emptyBlocks;
            ++m_table.m_total.emptyBlocks;
        }
        m_inBlock = false;
        m_blockHasLines = false;
    }

    void grow() {
        std::vector<std::uint32_t> slots(m_slots.size() * 2, 0);
        for (const std::uint32_t index : m_slots) {
            if (index == 0)
                continue;
            std::size_t slot = m_table.m_batches[index - 1].hash() & (slots.size() - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = index;
        }
        m_slots = std::move(slots);
    }

    BatchTable& m_table;
    std::uint32_t m_source;
    std::vector<std::uint32_t> m_slots = std::vector<std::uint32_t>(1024, 0);
    std::size_t m_used = 0;
    bool m_inBlock = false;
    bool m_blockHasLines = false;
};

BatchTable::BatchTable() = default;
BatchTable::~BatchTable() = default;
BatchTable::BatchTable(BatchTable&&) noexcept = default;
BatchTable& BatchTable::operator=(BatchTable&&) noexcept = default;

void BatchTable::beginSource(std::string name) {
    endSource();
    m_sources.push_back({std::move(name), {}});
    m_reading = std::make_unique<Reading>(*this, static_cast<std::uint32_t>(m_sources.size() - 1));
}

MixLogSink& BatchTable::source() {
    return *m_reading;
}

void BatchTable::endSource() {
    if (!m_reading)
        return;
    m_reading->end();
    m_reading.reset();
}

std::string BatchTable::addFile(const std::filesystem::path& path, std::string name) {
    endSource();
    const std::size_t sources = m_sources.size();
    const std::size_t batches = m_batches.size();
    const std::size_t unparsed = m_unparsed.size();
    const BatchCounts total = m_total;
    beginSource(std::move(name));
    std::string error = readMixLogFile(path, *m_reading);
    endSource();
    if (!error.empty())
        rollBack(sources, batches, unparsed, total);
    return error;
}

void BatchTable::rollBack(std::size_t sources, std::size_t batches, std::size_t unparsed,
                          const BatchCounts& total) {
    m_sources.resize(sources);
    m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(batches), m_batches.end());
    m_unparsed.resize(unparsed);
    m_total = total;
}
