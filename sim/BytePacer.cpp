#include "sim/BytePacer.h"

#include <algorithm>

namespace korvane::sim {

BytePacer::BytePacer(std::int64_t bytesPerSecond) : m_bytesPerSecond(bytesPerSecond) {}

BytePacer::BytePacer(std::int64_t bytes, std::int64_t periodNs)
    : m_bytesPerSecond(bytes), m_periodNs(periodNs) {}

std::int64_t BytePacer::slotTime(std::int64_t slot) const {
    return m_base + slot * m_periodNs / m_bytesPerSecond;
}

std::int64_t BytePacer::nextDue(std::int64_t now) {
    if (!paced()) {
        return now;
    }
    if (m_idle) {
        // A new run still waits for the previous byte's time on the line to end.
        m_base = std::max(slotTime(m_slot), now);
        m_slot = 0;
        m_idle = false;
    } else if (slotTime(m_slot) < now - kMaxLagNs) {
        m_base = now;
        m_slot = 0;
    }
    return slotTime(m_slot);
}

}  // namespace korvane::sim
