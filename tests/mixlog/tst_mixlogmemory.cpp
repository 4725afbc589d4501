// The reader's memory bound, on streams far larger than what they hold: a year of nightly
// downloads that repeat the controller's whole log, a line without end, and a flood of lines
// that are not batches. The streams are made in memory download by download and fed through
// the reader's stream interface, so nothing large lands on disk.
#include "mixlog/BatchTable.h"
#include "tests/mixlog/MixLogText.h"

#include <doctest/doctest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

using namespace mixlogtext;

namespace {

// Every allocation of this program, counted: the bytes held now and the most held since the
// last reset. Each block carries its size in front of it.
std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kFront = alignof(std::max_align_t);

void* counted(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = g_held += size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return block + kFront;
}

void released(void* p) {
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kFront;
    g_held -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

// The most held above what was held when it was made.
class PeakMemory {
public:
    PeakMemory() : m_base(g_held.load()) { g_peak = m_base; }
    std::size_t growth() const { return g_peak.load() - m_base; }

private:
    std::size_t m_base;
};

constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace

// Linked statically on Windows too, so these replace every allocation there as well.
void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    released(p);
}
void operator delete[](void* p) noexcept {
    released(p);
}
void operator delete(void* p, std::size_t) noexcept {
    released(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    released(p);
}

TEST_CASE("A year of downloads that repeat the controller's log holds only its batches") {
    // The controller keeps its last 4,000 batches; each night 300 more come, and each night's
    // download brings all it keeps: 60 nights, 240,000 lines, about 30 MB of file.
    constexpr int kKept = 4000;
    constexpr int kPerNight = 300;
    constexpr int kNights = 60;
    BatchTable table;
    std::size_t fed = 0;
    const PeakMemory peak;
    table.beginSource("year.txt");
    {
        MixLogReader reader(table.source());
        int newest = kKept;
        for (int night = 0; night < kNights; ++night) {
            std::string download = header();
            for (int batch = newest - kKept + 1; batch <= newest; ++batch)
                download += batchLine(batch, batch % 40 + 1) + "\r\n";
            download += "\r\n";
            reader.feed(download);
            fed += download.size();
            newest += kPerNight;
        }
        reader.finish();
    }
    table.endSource();

    const std::size_t batches = kKept + (kNights - 1) * kPerNight;
    CHECK(fed > 25 * kMiB);
    CHECK(table.counts().batches == batches);
    CHECK(table.counts().repeats == std::uint64_t{kKept} * kNights - batches);
    CHECK(table.counts().unparsed == 0);
    // Each batch's fields once and its place, a few times over while the table grows, and a
    // download's worth of bytes being fed: nothing in proportion to the file.
    const std::size_t perBatch = sizeof(MixLogBatch) + batchLine(1).size();
    const std::size_t bound = 4 * batches * perBatch + 2 * kMiB;
    MESSAGE("fed " << fed / kMiB << " MiB, held at most " << peak.growth() / 1024 << " KiB, bound "
                   << bound / 1024 << " KiB");
    CHECK(peak.growth() < bound);
    CHECK(peak.growth() < fed / 2);
}

TEST_CASE("A line without end and a flood of lines that are not batches hold next to nothing") {
    BatchTable table;
    const PeakMemory peak;
    table.beginSource("flood.txt");
    {
        MixLogReader reader(table.source());
        reader.feed(header());
        // 40 MB without a line end, in 64 KiB pieces.
        const std::string piece(64 * 1024, 'x');
        for (int i = 0; i < 640; ++i)
            reader.feed(piece);
        reader.feed("\r\n");
        // 400,000 short lines that are not batches.
        std::string junk;
        for (int i = 0; i < 1000; ++i)
            junk += "1, 2, 3\r\n";
        for (int i = 0; i < 400; ++i)
            reader.feed(junk);
        reader.finish();
    }
    table.endSource();
    CHECK(table.counts().unparsed == 400001);
    CHECK(table.unparsed().size() == BatchTable::kKeptUnparsed);
    CHECK(table.unparsed().front().reason == UnparsedReason::TooLong);
    CHECK(table.unparsed().front().bytes.size() == BatchTable::kKeptUnparsedBytes);
    MESSAGE("held at most " << peak.growth() / 1024 << " KiB");
    CHECK(peak.growth() < 2 * kMiB);
}
