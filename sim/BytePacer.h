#pragma once

#include <cstdint>

namespace korvane::sim {

// When each outgoing byte may leave, like a UART that shifts one byte every
// 1/960 s at 9600 8N1. Slots are counted from a base time on a monotonic clock,
// so the rate holds however late each wake-up is. Times are nanoseconds.
class BytePacer {
public:
    // 0 bytes a second: no pacing, every byte is due at once.
    explicit BytePacer(std::int64_t bytesPerSecond);
    // `bytes` bytes every `periodNs` nanoseconds (one byte every 250 ms: 1, 250'000'000).
    BytePacer(std::int64_t bytes, std::int64_t periodNs);

    bool paced() const { return m_bytesPerSecond > 0; }

    // The earliest time the next byte may go, given that data is waiting now.
    std::int64_t nextDue(std::int64_t now);

    // The byte in the slot returned by nextDue() has gone.
    void advance() { ++m_slot; }

    // Nothing is waiting to be sent; the next byte starts a new run.
    void idle() { m_idle = true; }

    // How far behind the schedule may fall (the process was stopped or starved)
    // before it is started again from now rather than caught up in a burst.
    static constexpr std::int64_t kMaxLagNs = 20'000'000;

private:
    std::int64_t slotTime(std::int64_t slot) const;

    std::int64_t m_bytesPerSecond;  // bytes per m_periodNs
    std::int64_t m_periodNs = 1'000'000'000;
    std::int64_t m_base = 0;
    std::int64_t m_slot = 0;
    bool m_idle = true;
};

}  // namespace korvane::sim
