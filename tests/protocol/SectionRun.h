#pragma once

#include "protocol/Transfer.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What the Full backup and restore tests share: section file names, the dots of a run, a
// readable trace of the line calls, and a way to stop a transfer at a chosen call.
namespace sectionrun {

inline std::filesystem::path sectionPath(const std::filesystem::path& folder, int n) {
    return folder / (std::to_string(n) + ".KVX");
}

// One start and one stop of the progress dots per section.
inline std::vector<bool> dotPairs(int count) {
    std::vector<bool> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), {true, false});
    return out;
}

// The bytes in lower-case hex, one blank between them: "23 31 52 0d".
inline std::string hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        if (!out.empty())
            out += ' ';
        out += two;
    }
    return out;
}

// One line per call: "clear", "send 23 31 52 0d", "drain", "delay 5000", "read", "cleartx";
// a read with a notBefore is "read until T", a wait for a line "waitline T" (T in virtual µs).
inline std::vector<std::string> trace(const std::vector<ScriptedLine::Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        switch (e.op) {
            case ScriptedLine::Op::Clear:
                out.push_back("clear");
                break;
            case ScriptedLine::Op::ClearTx:
                out.push_back("cleartx");
                break;
            case ScriptedLine::Op::Drain:
                out.push_back("drain");
                break;
            case ScriptedLine::Op::Read:
                // A read that may not give up before a moment names it.
                out.push_back(e.until < 0 ? "read" : "read until " + std::to_string(e.until));
                break;
            case ScriptedLine::Op::WaitLine:
                out.push_back("waitline " + std::to_string(e.until));
                break;
            case ScriptedLine::Op::Take:
                out.push_back("take");
                break;
            case ScriptedLine::Op::Delay:
                out.push_back("delay " + std::to_string(e.ms));
                break;
            case ScriptedLine::Op::Send:
                out.push_back("send " + hex(e.bytes));
                break;
            case ScriptedLine::Op::Quiet:
                out.push_back("quiet " + std::to_string(e.ms));
                break;
        }
    }
    return out;
}

// The first `count` entries (all of them when there are fewer).
inline std::vector<std::string> firstOf(const std::vector<std::string>& items, std::size_t count) {
    return {items.begin(),
            items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}

// `items` with `more` after them.
inline std::vector<std::string> plus(std::vector<std::string> items,
                                     const std::vector<std::string>& more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

inline std::vector<int> delays(const ScriptedLine& line) {
    std::vector<int> out;
    for (const auto& e : line.eventsOf(ScriptedLine::Op::Delay))
        out.push_back(e.ms);
    return out;
}

// Passes every call on to a ScriptedLine and raises its stop flag right after the n-th call
// of one kind, so a test can stop a transfer at an exact step.
class StopAfter final : public Line {
public:
    StopAfter(ScriptedLine& line, ScriptedLine::Op op, int count)
        : m_line(line), m_op(op), m_left(count) {}

    void ClearBuffers() override {
        m_line.ClearBuffers();
        count(ScriptedLine::Op::Clear);
    }
    bool clearBuffersSeeing() override {
        count(ScriptedLine::Op::Clear);
        return m_line.clearBuffersSeeing();
    }
    void sendCommand(std::string_view text) override {
        m_line.sendCommand(text);
        count(ScriptedLine::Op::Send);
    }
    void sendBytes(std::string_view b) override {
        m_line.sendBytes(b);
        count(ScriptedLine::Op::Send);
    }
    void clearTransmit() override {
        m_line.clearTransmit();
        count(ScriptedLine::Op::ClearTx);
    }
    void WaitDrained() override {
        m_line.WaitDrained();
        count(ScriptedLine::Op::Drain);
    }
    TimePoint now() const override { return m_line.now(); }
    bool ReadReply(std::string& rx) override {
        const bool ok = m_line.ReadReply(rx);
        count(ScriptedLine::Op::Read);
        return ok;
    }
    bool ReadReplyNotBefore(std::string& rx, TimePoint notBefore) override {
        const bool ok = m_line.ReadReplyNotBefore(rx, notBefore);
        count(ScriptedLine::Op::Read);
        return ok;
    }
    bool waitForLine(TimePoint deadline) override {
        const bool complete = m_line.waitForLine(deadline);
        count(ScriptedLine::Op::WaitLine);
        return complete;
    }
    std::optional<char> takeChar() override {
        const auto c = m_line.takeChar();
        count(ScriptedLine::Op::Take);
        return c;
    }
    QuietWait waitQuiet(std::chrono::milliseconds quiet, TimePoint deadline) override {
        const QuietWait result = m_line.waitQuiet(quiet, deadline);
        count(ScriptedLine::Op::Quiet);
        return result;
    }
    void Delay(std::chrono::milliseconds pause) override {
        m_line.Delay(pause);
        count(ScriptedLine::Op::Delay);
    }
    bool cancelled() const override { return m_line.cancelled(); }
    bool portOpen() const override { return m_line.portOpen(); }
    bool leftUnsettled() const override { return m_line.leftUnsettled(); }
    void setUnsettled(bool unsettled) override { m_line.setUnsettled(unsettled); }

private:
    void count(ScriptedLine::Op op) {
        if (op == m_op && --m_left == 0)
            m_line.stop = true;
    }

    ScriptedLine& m_line;
    ScriptedLine::Op m_op;
    int m_left;
};

}  // namespace sectionrun
