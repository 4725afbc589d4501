/*
 * Runs the single-threaded loop between the pseudo-terminal master and the controller model. Each
 * pass releases answers whose think time is over and works out the earliest moment anything is
 * due. It then waits in ppoll for input, writability or that moment, reads input, sends what the
 * pacer allows and writes the trace and report. Answers pass through three stages: m_thinking
 * holds timed parts, m_pending from m_head on holds the bytes being sent, and m_following holds
 * parts that wait for the ones before them to finish.
 */
#include "sim/SimLoop.h"

#include "sim/ByteTrace.h"
#include "sim/Controller.h"
#include "sim/LineCounters.h"
#include "sim/MonotonicClock.h"
#include "sim/StopSignals.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

namespace korvane::sim {

namespace {

// Unpaced sending stops after this many bytes to look at input again.
constexpr std::size_t kFastBurst = 4096;
// While an answer is leaving, the trace and counters are flushed at most every 200 ms instead of
// on every pass.
constexpr std::int64_t kBusyFlushNs = 200'000'000;

// Splits nanoseconds into seconds and a remainder, e.g. 1'500'000'000 gives 1 s and 500'000'000
// ns.
timespec toTimespec(std::int64_t ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

SimLoop::SimLoop(Parts parts, BytePacer pacer, std::int64_t startNs, Slowness slowness)
    : m_parts(std::move(parts)),
      m_pacer(pacer),
      m_startNs(startNs),
      m_lastInputNs(startNs),
      m_lastFlushNs(startNs),
      m_slowness(slowness) {}

void SimLoop::run() {
    while (!StopSignals::requested() && !m_hungUp) {
        const std::int64_t now = monotonicNs();
        releaseAnswers(now);
        // An endless answer keeps the line busy: at its pace through the pending bytes, or
        // unpaced whenever the other end can take more.
        const std::optional<char> stream = m_parts.controller.streamByte();
        // An unpaced stream goes straight to the port when the port is writable. A paced one is
        // fed through m_pending, 256 copies at a time, so sendDue keeps the line's pace.
        const bool streamNow = stream && !sending() && !m_pacer.paced();
        if (stream && !sending() && m_pacer.paced()) {
            m_pending.assign(256, *stream);
            m_head = 0;
        }
        std::optional<std::int64_t> wakeAt;
        if (!m_thinking.empty()) {
            wakeAt = m_thinking.front().first;
        }
        if (sending()) {
            const std::int64_t due = m_pacer.nextDue(now);
            wakeAt = wakeAt ? std::min(*wakeAt, due) : due;
            if (now - m_lastFlushNs > kBusyFlushNs) {
                flushOutputs();
            }
        } else {
            flushOutputs();
        }
        if (m_parts.controller.inSectionWrite()) {
            const std::int64_t giveUp = m_lastInputNs + kFrameTimeoutNs;
            wakeAt = wakeAt ? std::min(*wakeAt, giveUp) : giveUp;
        }

        pollfd pfd{m_parts.masterFd, static_cast<short>(POLLIN | (streamNow ? POLLOUT : 0)), 0};
        timespec timeout{};
        // With no wake moment the wait has no timeout, and only input or a signal ends it.
        const timespec* timeoutPtr = nullptr;
        if (wakeAt) {
            timeout = toTimespec(std::max<std::int64_t>(0, *wakeAt - now));
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(&pfd, 1, timeoutPtr, StopSignals::waitMask());
        // A signal that ends the wait makes ready negative, so the power cycle is checked before
        // ready.
        if (StopSignals::takePowerCycle()) {
            // Off and on again: what it was receiving or still had to send is gone.
            m_parts.controller.powerCycle();
            m_pending.clear();
            m_head = 0;
            m_thinking.clear();
            m_following.clear();
            m_pacer.idle();
            continue;
        }
        if (ready < 0) {
            continue;  // EINTR: a stop signal, seen at the top of the loop
        }
        if (ready > 0 && (pfd.revents & POLLIN)) {
            readInput();
        }
        if (ready > 0 && streamNow && (pfd.revents & POLLOUT)) {
            sendStream(*stream);
        } else if (ready > 0 && !(pfd.revents & POLLIN)) {
            // POLLHUP or POLLERR should not happen while we hold the slave
            // open; do not spin on it if it does.
            const timespec pause = toTimespec(10'000'000);
            nanosleep(&pause, nullptr);
        }
        // Ten seconds without any input since the last read ends an unfinished section write.
        if (m_parts.controller.inSectionWrite() &&
            monotonicNs() - m_lastInputNs >= kFrameTimeoutNs) {
            m_parts.controller.abandonSectionWrite();
        }
        releaseAnswers(monotonicNs());
        sendDue();
        m_parts.counters.writeReport();
    }
    m_parts.counters.endLossRun();
    flushOutputs();
}

void SimLoop::readInput() {
    unsigned char buffer[4096];
    // Bounded, so a PC that never stops sending cannot starve the answers.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(m_parts.masterFd, buffer, sizeof buffer);
        if (got <= 0) {
            return;  // EAGAIN: all taken
        }
        const std::int64_t now = monotonicNs();
        m_lastInputNs = now;
        for (ssize_t i = 0; i < got; ++i) {
            m_parts.trace.record(micros(now), ByteTrace::Direction::Received, buffer[i]);
        }
        m_parts.counters.received(static_cast<std::uint64_t>(got));
        // The busy flag is set before feeding, so the controller sees it for the command that this
        // input completes.
        m_parts.controller.setBusy(busy(now));
        const std::string answer = m_parts.controller.feed(
            std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got)));
        // The answer is discarded while more than kMaxPendingBytes are still unsent.
        if (answer.empty() || m_pending.size() - m_head > kMaxPendingBytes) {
            continue;
        }
        queueAnswer(now, answer);
    }
}

void SimLoop::queueAnswer(std::int64_t now, const std::string& answer) {
    std::vector<AnswerPart> parts = shapeAnswer(answer, m_slowness.faults);
    // Parts after the first wait in m_following, and sendDue releases them one at a time.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        m_following.push_back(std::move(parts[i]));
    }
    if (m_slowness.answerDelayNs > 0) {
        queueAt(now + m_slowness.answerDelayNs, std::move(parts.front().bytes));
    } else {
        m_pending += parts.front().bytes;
    }
}

void SimLoop::queueAt(std::int64_t due, std::string bytes) {
    auto at = m_thinking.end();
    // Walks back from the end past later moments only, so parts with equal moments keep their
    // arrival order.
    while (at != m_thinking.begin() && std::prev(at)->first > due) {
        --at;
    }
    m_thinking.emplace(at, due, std::move(bytes));
}

void SimLoop::releaseAnswers(std::int64_t now) {
    while (!m_thinking.empty() && m_thinking.front().first <= now) {
        m_pending += m_thinking.front().second;
        m_thinking.pop_front();
    }
}

bool SimLoop::busy(std::int64_t now) const {
    if (m_slowness.busyAfterReplyNs <= 0) {
        return false;
    }
    if (sending() || !m_thinking.empty()) {
        return true;
    }
    // Outside sending and thinking, the controller is busy only within busyAfterReplyNs of the
    // last answer's end.
    return m_lastAnswerEndNs && now - *m_lastAnswerEndNs < m_slowness.busyAfterReplyNs;
}

void SimLoop::sendDue() {
    std::size_t burst = 0;
    while (sending()) {
        const std::int64_t now = monotonicNs();
        // Paced sending stops at the first byte not yet due; unpaced sending stops after
        // kFastBurst bytes so input is read again.
        if (m_pacer.paced() ? m_pacer.nextDue(now) > now : burst++ == kFastBurst) {
            break;
        }
        if (hangUpDue()) {
            return;
        }
        const unsigned char byte = static_cast<unsigned char>(m_pending[m_head++]);
        // A byte the port refuses is counted as lost and is not retried.
        const bool taken = ::write(m_parts.masterFd, &byte, 1) == 1;
        m_parts.trace.record(micros(now),
                             taken ? ByteTrace::Direction::Sent : ByteTrace::Direction::Lost, byte);
        if (taken) {
            m_parts.counters.sent();
        } else {
            m_parts.counters.lost();
        }
        m_pacer.advance();
    }
    // Once every byte is out, the end time starts the busy window, and the next following part is
    // queued its gap after that moment.
    if (!sending()) {
        if (!m_pending.empty()) {
            m_lastAnswerEndNs = monotonicNs();
            // The next part of what the controller sends with its answer, after its pause.
            if (!m_following.empty()) {
                AnswerPart next = std::move(m_following.front());
                m_following.pop_front();
                queueAt(*m_lastAnswerEndNs + next.gapNs, std::move(next.bytes));
            }
        }
        m_pending.clear();
        m_head = 0;
        m_pacer.idle();
        m_parts.counters.endLossRun();
    } else if (m_head > (1 << 20) && m_head * 2 > m_pending.size()) {
        m_pending.erase(0, m_head);
        m_head = 0;
    }
}

bool SimLoop::hangUpDue() {
    if (m_hungUp) {
        return true;
    }
    // With no hang-up count the line never closes; otherwise it closes once sentTotal reaches the
    // count.
    if (!m_hangUpAfter || m_parts.counters.sentTotal() < *m_hangUpAfter) {
        return false;
    }
    if (m_parts.hangUp) {
        m_parts.hangUp();
    }
    m_hungUp = true;
    return true;
}

void SimLoop::sendStream(char byte) {
    if (hangUpDue()) {
        return;
    }
    std::size_t size = 4096;
    // hangUpDue returned false, so sentTotal is below the count and the chunk is cut to the bytes
    // left: 10000 allowed with 9000 sent gives 1000.
    if (m_hangUpAfter) {
        size = static_cast<std::size_t>(
            std::min<std::uint64_t>(size, *m_hangUpAfter - m_parts.counters.sentTotal()));
    }
    const std::string chunk(size, byte);
    const ssize_t n = ::write(m_parts.masterFd, chunk.data(), chunk.size());
    const std::int64_t now = monotonicNs();
    // A failed write returns -1, so nothing is recorded; a partial write records only the bytes
    // taken.
    for (ssize_t i = 0; i < n; ++i) {
        m_parts.trace.record(micros(now), ByteTrace::Direction::Sent,
                             static_cast<unsigned char>(byte));
        m_parts.counters.sent();
    }
}

void SimLoop::flushOutputs() {
    m_parts.trace.flush();
    m_parts.counters.writeReport();
    m_lastFlushNs = monotonicNs();
}

}  // namespace korvane::sim
