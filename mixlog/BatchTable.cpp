#include "mixlog/BatchTable.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// A hash of a batch's fields: the bytes end to end and where each field ends, so that lines
// that differ only in where a field ends hash apart. Sixteen bytes at a time, each pair of
// words folded through a 64 x 64 -> 128 bit product (the core of wyhash), which spreads every
// input bit over the result.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;

std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t word(const unsigned char* p, std::size_t size) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, size < 8 ? size : 8);
    return w;
}

std::uint64_t mixIn(std::uint64_t h, const unsigned char* p, std::size_t size) {
    for (; size >= 16; p += 16, size -= 16)
        h = fold(word(p, 8) ^ kSeed1, word(p + 8, 8) ^ h);
    if (size > 0) {
        const std::uint64_t low = word(p, size);
        const std::uint64_t high = size > 8 ? word(p + 8, size - 8) : 0;
        h = fold(low ^ kSeed1, high ^ h);
    }
    return h;
}

std::uint32_t fieldsHash(std::string_view bytes, const MixLogBatch::Ends& ends) {
    std::uint64_t h = kSeed0;
    h = mixIn(h, reinterpret_cast<const unsigned char*>(ends.data()), sizeof ends);
    h = mixIn(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    h = fold(h ^ kSeed0, kSeed1);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

// The sink of the file being read: finds repeats through a hash index of this file's batches
// (open addressing, each slot a batch's hash and its index plus one, so that a probe touches
// a batch only when the hashes agree), counts, and keeps the unparsed lines.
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
        // The fields end to end, as a batch keeps them: then equal fields are equal bytes.
        MixLogBatch::Ends ends{};
        std::size_t size = 0;
        for (std::size_t i = 0; i < kMixLogColumns; ++i) {
            const std::string_view field = fields[i];
            if (size + field.size() > sizeof m_packed) {
                // Only a sink fed by hand can get here: the reader's lines are shorter.
                unparsedLine(fields[0], place, UnparsedReason::TooLong, 0);
                return;
            }
            for (const char c : field)
                m_packed[size++] = c;
            ends[i] = static_cast<std::uint16_t>(size);
        }
        const std::string_view packed(m_packed, size);
        lineSeen(place);
        std::vector<MixLogBatch>& batches = m_table.m_batches;
        // A download repeats the controller's log in its order, so a repeat is most often
        // followed by a repeat of the next batch: that one is looked at first.
        if (m_next < batches.size() && sameFields(batches[m_next], ends, packed)) {
            ++m_next;
            repeated();
            return;
        }
        const std::uint32_t hash = fieldsHash(packed, ends);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        for (; m_slots[slot].index != 0; slot = (slot + 1) & mask) {
            if (m_slots[slot].hash != hash)
                continue;
            const std::size_t earlier = m_slots[slot].index - 1;
            if (sameFields(batches[earlier], ends, packed)) {
                m_next = earlier + 1;
                repeated();
                return;
            }
        }
        char* bytes = m_table.store(size);
        std::memcpy(bytes, m_packed, size);
        batches.emplace_back(bytes, ends, m_source, place);
        m_next = batches.size();
        m_slots[slot] = {hash, static_cast<std::uint32_t>(batches.size())};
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
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t index = 0;  // the batch's index plus one; 0 for a free slot
    };

    BatchCounts& counts() { return m_table.m_sources[m_source].counts; }

    static bool sameFields(const MixLogBatch& batch, const MixLogBatch::Ends& ends,
                           std::string_view packed) {
        return batch.ends() == ends && batch.bytes() == packed;
    }

    void repeated() {
        ++counts().repeats;
        ++m_table.m_total.repeats;
    }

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
        std::vector<Slot> slots(m_slots.size() * 2);
        const std::size_t mask = slots.size() - 1;
        for (const Slot& s : m_slots) {
            if (s.index == 0)
                continue;
            std::size_t slot = s.hash & mask;
            while (slots[slot].index != 0)
                slot = (slot + 1) & mask;
            slots[slot] = s;
        }
        m_slots = std::move(slots);
    }

    BatchTable& m_table;
    std::uint32_t m_source;
    char m_packed[MixLogReader::kMaxLineBytes];  // the line looked at, its fields end to end
    // The batch after the one the last line repeated; one of this file, or past the end.
    std::size_t m_next = SIZE_MAX;
    std::vector<Slot> m_slots = std::vector<Slot>(1024);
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

char* BatchTable::store(std::size_t size) {
    static_assert(kBlockBytes >= MixLogReader::kMaxLineBytes, "a batch always fits in a block");
    // A batch of empty fields has no bytes, yet needs a block to point into.
    if (m_blocks.empty() || m_blockUsed + size > kBlockBytes) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += size;
    return at;
}

std::string BatchTable::addFile(const std::filesystem::path& path, std::string name) {
    endSource();
    const Mark before = mark();
    beginSource(std::move(name));
    std::string error = readMixLogFile(path, *m_reading);
    endSource();
    if (!error.empty())
        rollBack(before);
    return error;
}

BatchTable::Mark BatchTable::mark() const {
    return {m_sources.size(), m_batches.size(), m_unparsed.size(),
            m_blocks.size(),  m_blockUsed,      m_total};
}

void BatchTable::rollBack(const Mark& to) {
    m_sources.resize(to.sources);
    m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(to.batches), m_batches.end());
    m_unparsed.resize(to.unparsed);
    m_blocks.resize(to.blocks);
    m_blockUsed = to.blockUsed;
    m_total = to.total;
}
