/*
 * Keeps running byte totals and reports them two ways: each run of lost bytes is told on stderr
 * once a sent byte or an explicit endLossRun() ends it, and writeReport() rewrites the report file
 * with all three totals when any changed.
 */
#include "sim/LineCounters.h"

#include "sim/OverwriteFile.h"

#include <cstdio>

namespace korvane::sim {

LineCounters::LineCounters(std::string reportPath) : m_reportPath(std::move(reportPath)) {}

void LineCounters::received(std::uint64_t count) {
    m_received += count;
    m_changed = m_changed || count > 0;
}

void LineCounters::sent() {
    endLossRun();
    ++m_sent;
    m_changed = true;
}

void LineCounters::lost() {
    ++m_lost;
    ++m_lossRun;
    m_changed = true;
}

void LineCounters::endLossRun() {
    if (m_lossRun > 0) {
        std::fprintf(stderr, "korvane-sim: lost %llu bytes\n",
                     static_cast<unsigned long long>(m_lossRun));
        m_lossRun = 0;
    }
}

void LineCounters::writeReport() {
    if (!m_changed || m_reportPath.empty()) {
        return;
    }
    // Cleared before writing, so a failed overwrite is not tried again until a total changes.
    m_changed = false;
    char text[96];
    const int length = std::snprintf(text, sizeof text, "lost %llu\nsent %llu\nreceived %llu\n",
                                     static_cast<unsigned long long>(m_lost),
                                     static_cast<unsigned long long>(m_sent),
                                     static_cast<unsigned long long>(m_received));
    overwriteFile(m_reportPath, std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace korvane::sim
