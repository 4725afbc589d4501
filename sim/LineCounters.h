#pragma once

#include <cstdint>
#include <string>

namespace korvane::sim {

// Totals of the bytes on the line, reported on stderr and optionally kept in a
// small file ("lost N\nsent N\nreceived N\n") that tests can read at any time;
// the loop rewrites it after each pass that changed a total.
class LineCounters {
public:
    explicit LineCounters(std::string reportPath);

    void received(std::uint64_t count);
    void sent();
    void lost();
    // Ends a run of lost bytes: says on stderr how many went.
    void endLossRun();

    std::uint64_t sentTotal() const { return m_sent; }
    std::uint64_t lostTotal() const { return m_lost; }
    std::uint64_t receivedTotal() const { return m_received; }

    // Rewrites the report if anything changed since the last write.
    void writeReport();

private:
    std::string m_reportPath;
    std::uint64_t m_sent = 0;
    std::uint64_t m_lost = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_lossRun = 0;
    bool m_changed = true;
};

}  // namespace korvane::sim
