#include "LineCounters.h"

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
    m_changed = false;
    // Through a rename, so a reader never sees a half-written report.
    const std::string temp = m_reportPath + ".new";
    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) {
        return;
    }
    std::fprintf(file, "lost %llu\nsent %llu\nreceived %llu\n",
                 static_cast<unsigned long long>(m_lost), static_cast<unsigned long long>(m_sent),
                 static_cast<unsigned long long>(m_received));
    const bool ok = std::fclose(file) == 0;
    if (!ok || std::rename(temp.c_str(), m_reportPath.c_str()) != 0) {
        std::remove(temp.c_str());
    }
}

}  // namespace korvane::sim
