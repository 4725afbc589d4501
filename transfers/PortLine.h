/*
 * PortLine adapts a SerialLink to the Line interface the transfers use: each override forwards to
 * the matching SerialLink call, and only now() is answered here, from the steady clock.
 */
#pragma once

#include "Line.h"
#include "SerialLink.h"

// The transfers' line on the real serial port. Same thread rules as SerialLink.
class PortLine final : public Line {
public:
    explicit PortLine(SerialLink& link) : m_link(link) {}

    // steady_clock cannot jump with wall-clock changes, so deadlines built from now() stay
    // consistent.
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void ClearBuffers() override { m_link.ClearBuffers(); }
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
    void Delay(int ms) override { m_link.Delay(ms); }
    bool cancelled() const override { return m_link.cancelled(); }
    // Two members change name on the way: portOpen maps to isOpen and readLimitReached to
    // limitReached.
    bool portOpen() const override { return m_link.isOpen(); }
    bool readLimitReached() const override { return m_link.limitReached(); }

private:
    // A reference: the SerialLink must outlive this PortLine.
    SerialLink& m_link;
};
