#pragma once

#include "protocol/Line.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A controller on a virtual clock. The transfer under test runs its real steps; every wait
// moves the clock instead of sleeping, so a nine-section backup with its 5000 ms pauses takes
// milliseconds while each pause is still recorded and checked.
//
// The controller is a function that sees every CR-ended line the transfer sends (frames and
// uploaded bytes included, split at CR) and answers with bytes; those bytes arrive one
// character time (1.042 ms) apart, starting `latencyUs` after the line ended. Bytes can also be
// scheduled at any virtual time with arriveAt().
class ScriptedLine final : public Line {
public:
    using Us = std::int64_t;
    static constexpr Us kCharUs = 1042;

    enum class Op { Clear, Send, ClearTx, Drain, Read, Take, Delay, WaitLine, Quiet };
    struct Event {
        Us at;  // virtual time the call started, in microseconds
        Op op;
        std::string bytes;  // Send: what was sent; Read/Take: what was returned; Quiet: dropped
        int ms = 0;     // Delay: its length; Read, WaitLine: 1 when a CR ended the line; Quiet: the
                        // quiet asked for
        Us until = -1;  // Read: its notBefore (-1: a plain ReadReply); WaitLine, Quiet: deadline
    };

    std::function<std::string(const std::string& line)> controller;
    Us latencyUs = 2000;
    int replySilenceMs = 250;
    bool stop = false;  // what cancelled() reports
    Us stopAtUs = -1;   // when set, cancelled() from this virtual time on (seen by waitQuiet)
    bool open = true;   // what portOpen() reports
    // The note across runs that an answer may still be on its way (a file on a real port).
    bool unsettledNote = false;
    // The link's limit of a reply line, 0 for none: a longer line fails the read, and every
    // read after it, until ClearBuffers (as SerialLink does with its megabytes).
    std::size_t lineLimit = 0;
    // The program's own time between its last read and emptying the buffers for the next
    // command (a busy machine, a file written, the window told): bytes keep arriving meanwhile.
    Us busyBeforeClearUs = 0;

    Us nowUs() const { return m_now; }
    static TimePoint at(Us us) { return TimePoint(std::chrono::microseconds(us)); }
    static Us usOf(TimePoint t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    }
    const std::vector<Event>& events() const { return m_events; }
    const std::string& sent() const { return m_sent; }

    void arriveAt(Us at, const std::string& bytes) {
        Us t = at;
        for (char c : bytes) {
            m_incoming.push_back({t, c});
            t += kCharUs;
        }
        std::stable_sort(m_incoming.begin(), m_incoming.end(),
                         [](const Pending& a, const Pending& b) { return a.at < b.at; });
    }

    // Events of one kind, in order.
    std::vector<Event> eventsOf(Op op) const {
        std::vector<Event> out;
        std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(out),
                     [op](const Event& e) { return e.op == op; });
        return out;
    }

    // Line
    // On a virtual clock nothing is on its way unseen: both empty what has come by now.
    void ClearBuffers() override { clearBuffersSeeing(); }
    bool clearBuffersSeeing() override {
        m_now += busyBeforeClearUs;
        log(Op::Clear);
        bool came = m_limitReached;
        std::erase_if(m_incoming, [this, &came](const Pending& p) {
            if (p.at > m_now)
                return false;
            came = came || p.c != '\n';
            return true;
        });
        m_undrained = 0;
        m_limitReached = false;
        return came;
    }
    void sendCommand(std::string_view text) override { transmit(std::string(text) + '\r'); }
    void sendBytes(std::string_view bytes) override { transmit(std::string(bytes)); }
    void clearTransmit() override {
        log(Op::ClearTx);
        m_undrained = 0;
    }
    void WaitDrained() override {
        log(Op::Drain);
        m_now += m_undrained * kCharUs;
        m_undrained = 0;
    }
    TimePoint now() const override { return at(m_now); }
    bool ReadReply(std::string& rxLine) override { return read(rxLine, m_now, -1); }
    bool ReadReplyNotBefore(std::string& rxLine, TimePoint notBefore) override {
        return read(rxLine, usOf(notBefore), usOf(notBefore));
    }
    bool waitForLine(TimePoint deadline) override {
        const Us until = usOf(deadline);
        const auto cr = std::find_if(m_incoming.begin(), m_incoming.end(),
                                     [](const Pending& p) { return p.c == '\r'; });
        const bool complete = cr != m_incoming.end() && cr->at <= until;
        m_events.push_back({m_now, Op::WaitLine, {}, complete ? 1 : 0, until});
        m_now = std::max(m_now, complete ? cr->at : until);
        return complete;
    }
    std::optional<char> takeChar() override {
        if (m_incoming.empty() || m_incoming.front().at > m_now) {
            m_events.push_back({m_now, Op::Take, {}, 0});
            return std::nullopt;
        }
        const char c = m_incoming.front().c;
        m_incoming.pop_front();
        m_events.push_back({m_now, Op::Take, std::string(1, c), 0});
        return c;
    }
    QuietWait waitQuiet(std::chrono::milliseconds quiet, TimePoint deadline) override {
        const Us start = m_now;
        const Us q = Us(quiet.count()) * 1000;
        Us until = usOf(deadline);
        QuietWait result;
        std::string came;
        if (!cancelled()) {
            if (stopAtUs >= 0)
                until = std::min(until, stopAtUs);
            // Bytes already waiting count as come now.
            Us last = m_now;
            for (;;) {
                const Us quietAt = last + q;
                if (!m_incoming.empty() && m_incoming.front().at < quietAt &&
                    m_incoming.front().at <= until) {
                    const Pending p = m_incoming.front();
                    m_incoming.pop_front();
                    came += p.c;
                    last = std::max(last, p.at);
                    result.onlyLineEnds = result.onlyLineEnds && (p.c == '\r' || p.c == '\n');
                    continue;
                }
                result.quiet = quietAt <= until;
                m_now = std::max(m_now, result.quiet ? quietAt : until);
                break;
            }
        }
        m_events.push_back(
            {start, Op::Quiet, came, static_cast<int>(quiet.count()), usOf(deadline)});
        return result;
    }
    void Delay(std::chrono::milliseconds pause) override {
        const int ms = static_cast<int>(pause.count());
        m_events.push_back({m_now, Op::Delay, {}, ms});
        // After a stop a pause ends at once, as the link's does.
        if (ms > 0 && !stop)
            m_now = stopped(m_now + Us(ms) * 1000);
    }
    bool cancelled() const override { return stop || (stopAtUs >= 0 && m_now >= stopAtUs); }
    bool portOpen() const override { return open; }
    bool readLimitReached() const override { return m_limitReached; }
    bool leftUnsettled() const override { return unsettledNote; }
    void setUnsettled(bool unsettled) override { unsettledNote = unsettled; }

private:
    struct Pending {
        Us at;
        char c;
    };

    void log(Op op) { m_events.push_back({m_now, op, {}, 0}); }

    // A wait meant to end at `end` ends at the stop instead when that comes first.
    Us stopped(Us end) const {
        return stopAtUs >= 0 && stopAtUs < end ? std::max(m_now, stopAtUs) : end;
    }

    // One reply line; the silence that ends it counts from the later of the last byte and
    // `quietFrom`. `logged` is what the event shows as the read's notBefore.
    bool read(std::string& rxLine, Us quietFrom, Us logged) {
        const Us start = m_now;
        rxLine.clear();
        Us last = m_now;
        const Us silence = Us(replySilenceMs) * 1000;
        for (;;) {
            // Past the link's line limit every read fails, until the buffers are emptied.
            if (m_limitReached || (lineLimit > 0 && rxLine.size() > lineLimit)) {
                m_limitReached = true;
                m_events.push_back({start, Op::Read, rxLine, 0, logged});
                return false;
            }
            // A stop ends the read at once: what comes after it is not taken.
            const Us giveUp = stopped(std::max(last, quietFrom) + silence);
            if (!m_incoming.empty() && m_incoming.front().at <= giveUp) {
                const Pending p = m_incoming.front();
                m_incoming.pop_front();
                m_now = std::max(m_now, p.at);
                last = m_now;
                if (p.c == '\r') {
                    m_events.push_back({start, Op::Read, rxLine, 1, logged});
                    return true;
                }
                if (p.c != '\n')
                    rxLine += p.c;
                continue;
            }
            m_now = giveUp;
            m_events.push_back({start, Op::Read, rxLine, 0, logged});
            return false;
        }
    }

    void transmit(const std::string& bytes) {
        m_events.push_back({m_now, Op::Send, bytes, 0});
        m_sent += bytes;
        m_undrained += static_cast<Us>(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\r') {
                m_lineSoFar += bytes[i];
                continue;
            }
            const std::string line = std::exchange(m_lineSoFar, {});
            if (!controller)
                continue;
            const std::string answer = controller(line);
            // The line's last byte leaves the port after everything queued before it.
            const Us lineEnd =
                m_now + (m_undrained - static_cast<Us>(bytes.size() - i - 1)) * kCharUs;
            if (!answer.empty())
                arriveAt(lineEnd + latencyUs, answer);
        }
    }

    Us m_now = 0;
    Us m_undrained = 0;
    bool m_limitReached = false;
    std::string m_sent;
    std::string m_lineSoFar;
    std::deque<Pending> m_incoming;
    std::vector<Event> m_events;
};
