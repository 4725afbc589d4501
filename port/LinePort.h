#pragma once

// Inside port/ only: one kind of port behind SerialLink (a POSIX serial port, a Windows serial
// port, a network port). SerialLink keeps the received bytes, the lines and every wait of the
// protocol; a LinePort only moves bytes between the system and the link, and says how the
// port stands. Every call comes from the link's thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class LinePort {
public:
    using Clock = std::chrono::steady_clock;
    // Where received data bytes go (the link's own buffer), as they come.
    using Sink = std::function<void(const char*, std::size_t)>;

    explicit LinePort(Sink sink) : m_sink(std::move(sink)) {}
    virtual ~LinePort() = default;
    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    virtual bool isOpen() const = 0;

    // Hands whatever the system has received to the sink, waiting until `deadline` at the
    // latest for something to come (a deadline already past: only what is there). Bytes
    // queued for sending go on meanwhile. True when data bytes came.
    virtual bool receive(Clock::time_point deadline) = 0;
    // Adds bytes to those waiting to be handed to the system.
    virtual void queue(std::string_view bytes) = 0;
    // True while queued bytes are not yet all with the system.
    virtual bool sending() const = 0;
    // Hands queued bytes to the system until all are with it or `deadline`, receiving
    // meanwhile.
    virtual void flush(Clock::time_point deadline) = 0;
    // Bytes the system holds that have not yet left the port (or, on a network port, that
    // the server has not yet acknowledged); 0 when it cannot tell.
    virtual int outputCount() const = 0;

    // Drops what the system has received and what a read in progress holds; what such a read
    // brings goes to the sink, for the link to drop with the rest.
    virtual void purgeReceive() = 0;
    // Drops what is queued and what the system has not yet sent.
    virtual void purgeTransmit() = 0;
    // Both, received bytes first.
    virtual void purgeBoth() {
        purgeReceive();
        if (isOpen() && failure().empty())
            purgeTransmit();
    }

    // The rest of a drain once the bytes are with the system: a network port waits until the
    // server has them and for their time on the wire (`wire`); false on a serial port, whose
    // driver count the link watches instead.
    virtual bool drainsByWireTime() const { return false; }
    // Telnet answers and requests owed to a server and not yet sent.
    virtual std::size_t controlBytes() const { return 0; }
    // Asks the system, without waiting, whether the device is still there, and fails the port
    // when it is gone. Only where a read cannot tell by itself (a pulled USB adapter on
    // Windows leaves a handle on which a read outstanding may never come back); elsewhere a
    // receive() says it.
    virtual void checkDevice() {}

    // Closes the port. Nothing when every read and write of ours came back; otherwise which
    // one the system did not hand back within a bound ("read", "write"): the port's state must
    // then outlive it (it is not destroyed).
    virtual const char* close() = 0;

    // Why the port failed; empty while it works.
    const std::string& failure() const { return m_failure; }

protected:
    void deliver(const char* bytes, std::size_t n) {
        if (n > 0)
            m_sink(bytes, n);
    }
    void fail(std::string why) {
        if (m_failure.empty())
            m_failure = std::move(why);
    }

private:
    Sink m_sink;
    std::string m_failure;
};
