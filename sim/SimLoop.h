#pragma once

#include "sim/AnswerFaults.h"
#include "sim/BytePacer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace korvane::sim {

class ByteTrace;
class Controller;
class LineCounters;

// Moves bytes between the pseudo-terminal and the controller until a stop
// signal: input is read the moment it arrives, answers leave at the line's
// pace, and a byte the other end will not take is lost rather than waited for.
class SimLoop {
public:
    struct Parts {
        int masterFd;
        Controller& controller;
        ByteTrace& trace;
        LineCounters& counters;
        // Closes the line for good (see hangUpAfterBytes).
        std::function<void()> hangUp = {};
    };

    // How slow the controller is, beyond the line's own pace.
    struct Slowness {
        // Think time: each answer starts leaving this long after its command ended.
        std::int64_t answerDelayNs = 0;
        // A command that ends while an answer is waiting or leaving, or less than this long
        // after the last answer ended, is ignored. 0: every command is heard.
        std::int64_t busyAfterReplyNs = 0;
        // What goes out with the answers beyond them (stray bytes, second answers, a pause).
        AnswerFaults faults;
    };

    SimLoop(Parts parts, BytePacer pacer, std::int64_t startNs, Slowness slowness);

    // Once this many bytes have been sent and another is due, the line is hung up and the
    // loop ends.
    void hangUpAfterBytes(std::uint64_t count) { m_hangUpAfter = count; }

    void run();

    // A section write that stalls this long is given up.
    static constexpr std::int64_t kFrameTimeoutNs = 10'000'000'000;
    // While answers are waiting, new ones are dropped past this much, as a
    // controller busy printing would ignore commands.
    static constexpr std::size_t kMaxPendingBytes = 8 * 1024 * 1024;

private:
    void readInput();
    // An answer the controller gave: its first part is due after the think time, the rest
    // follow the parts before them.
    void queueAnswer(std::int64_t now, const std::string& answer);
    // Queues bytes to go out at `due`, in order of their moments.
    void queueAt(std::int64_t due, std::string bytes);
    // Moves the answers whose think time is over to the bytes to send.
    void releaseAnswers(std::int64_t now);
    bool busy(std::int64_t now) const;
    void sendDue();
    // An endless answer, unpaced: as much as the other end takes now, nothing lost.
    void sendStream(char byte);
    // True (and the line closed) when the next byte is one past the hang-up count.
    bool hangUpDue();
    void flushOutputs();
    std::int64_t micros(std::int64_t ns) const { return (ns - m_startNs) / 1000; }
    bool sending() const { return m_head < m_pending.size(); }

    Parts m_parts;
    BytePacer m_pacer;
    std::int64_t m_startNs;
    std::int64_t m_lastInputNs;
    std::int64_t m_lastFlushNs;
    std::string m_pending;
    std::size_t m_head = 0;
    Slowness m_slowness;
    std::deque<std::pair<std::int64_t, std::string>> m_thinking;  // (due, bytes), in order
    std::deque<AnswerPart> m_following;  // parts due once the bytes before them have gone
    std::optional<std::int64_t> m_lastAnswerEndNs;
    std::optional<std::uint64_t> m_hangUpAfter;
    bool m_hungUp = false;
};

}  // namespace korvane::sim
