#pragma once

#include "pc/LineNote.h"
#include "port/SerialLink.h"
#include "protocol/Line.h"

// The transfers' line on the real serial port. Same thread rules as SerialLink. One PortLine
// serves one run: the note that an answer may still be on its way (see Line) is a file keyed
// by the port's device, left the moment a run first has a command out and taken away when
// the run ends with its line settled.
class PortLine final : public Line {
public:
    explicit PortLine(SerialLink& link) : m_link(link), m_note(link.device()) {}
    ~PortLine() override {
        if (m_told && !m_unsettled)
            m_note.remove();
    }
    PortLine(const PortLine&) = delete;
    PortLine& operator=(const PortLine&) = delete;

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void ClearBuffers() override { m_link.ClearBuffers(); }
    bool clearBuffersSeeing() override { return m_link.clearBuffersSeeing(); }
    void sendCommand(std::string_view text) override { m_link.sendCommand(text); }
    void sendBytes(std::string_view bytes) override { m_link.send(bytes); }
    void clearTransmit() override { m_link.clearTransmit(); }
    void WaitDrained() override { m_link.WaitDrained(); }
    bool ReadReply(std::string& rxLine) override { return m_link.ReadReply(rxLine); }
    bool ReadReplyNotBefore(std::string& rxLine, TimePoint notBefore) override {
        return m_link.ReadReplyNotBefore(rxLine, notBefore);
    }
    bool waitForLine(TimePoint deadline) override { return m_link.waitForLine(deadline); }
    std::optional<char> takeChar() override { return m_link.takeChar(); }
    QuietWait waitQuiet(std::chrono::milliseconds quiet, TimePoint deadline) override {
        const SerialLink::QuietResult r = m_link.waitQuiet(quiet, deadline);
        return {r.quiet, r.onlyLineEnds};
    }
    void Delay(std::chrono::milliseconds pause) override { m_link.Delay(pause); }
    bool cancelled() const override { return m_link.cancelled(); }
    bool portOpen() const override { return m_link.isOpen(); }
    bool readLimitReached() const override { return m_link.limitReached(); }
    bool leftUnsettled() const override { return m_note.present(); }
    void setUnsettled(bool unsettled) override {
        // On disk once, at the run's first command out: a run killed after it leaves it.
        if (unsettled && !m_noteLeft) {
            m_note.leave();
            m_noteLeft = true;
        }
        m_unsettled = unsettled;
        m_told = true;
    }

private:
    SerialLink& m_link;
    LineNote m_note;
    bool m_unsettled = false;
    bool m_told = false;  // the run has said how the line stands
    bool m_noteLeft = false;
};
