#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// What a transfer needs of the serial line. PortLine puts it on the real port; the tests put
// it on a scripted controller with a virtual clock. Every call comes from the one thread that
// runs the transfer. See SerialLink.h for the timing of the real thing.
class Line {
public:
    // A moment on the line's own clock: the real steady clock on a port, a virtual one in the
    // tests. Only ever compared with now() of the same line.
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Line() = default;

    virtual TimePoint now() const = 0;

    // Empties the receive buffer, then the transmit buffer.
    virtual void ClearBuffers() = 0;
    // The same, except that what has been received is read out and looked at rather than
    // dropped unseen, and nothing still on its way is dropped: a byte that comes after the
    // look stays for the next read. So a stray line is never cut in two, its start dropped and
    // its end left to pass for an answer. True when anything but LF bytes had come.
    virtual bool clearBuffersSeeing() = 0;
    // A command: its text and one CR, in one write.
    virtual void sendCommand(std::string_view text) = 0;
    // Raw bytes, unchanged (the frames and the bytes of a section upload).
    virtual void sendBytes(std::string_view bytes) = 0;
    // Empties the transmit buffer alone.
    virtual void clearTransmit() = 0;
    // Returns when what was sent has left the port (bounded; never waits without end).
    virtual void WaitDrained() = 0;
    // One reply line into rxLine (emptied first): true when a CR ended it, false after the
    // reply silence with whatever arrived.
    virtual bool ReadReply(std::string& rxLine) = 0;
    // As ReadReply, except that a silence before `notBefore` does not count: the read takes
    // its line the moment the CR arrives, and gives up only after the reply silence counted
    // from the later of `notBefore` and the last byte. With `notBefore` at the end of the
    // wait the default pace would have made, it never gives up sooner than that pace would.
    virtual bool ReadReplyNotBefore(std::string& rxLine, TimePoint notBefore) = 0;
    // Receives until a complete line (one ended by CR) is waiting, then returns true at once;
    // false at `deadline` (or at once after a stop, or without a port). Takes nothing.
    virtual bool waitForLine(TimePoint deadline) = 0;
    // One received character, or nothing when none is waiting; does not wait.
    virtual std::optional<char> takeChar() = 0;

    // What came while waitQuiet waited.
    struct QuietWait {
        bool quiet = false;        // nothing arrived for the time asked, before the deadline
        bool onlyLineEnds = true;  // nothing but CR and LF came (or nothing at all)
    };
    // Takes and drops every received byte, those already waiting first, until none has arrived
    // for `quiet` (counted from the call or from the last byte, whichever is later), or until
    // `deadline`, a stop, or the loss of the port.
    virtual QuietWait waitQuiet(std::chrono::milliseconds quiet, TimePoint deadline) = 0;
    // A pause during which replies keep arriving.
    virtual void Delay(std::chrono::milliseconds pause) = 0;
    // True once the user asked the transfer to stop.
    virtual bool cancelled() const = 0;
    // False when no port is open (none was found, a choice failed, the port was lost): a
    // transfer then creates no file and sends nothing.
    virtual bool portOpen() const { return true; }
    // True when the last failed read failed because the line brought more than any
    // controller sends (a reply line or unread bytes past the link's limits), not because
    // the controller fell silent. Reads keep failing until the next ClearBuffers.
    virtual bool readLimitReached() const { return false; }

    // The note, kept across runs and programs, that a command on this line may still have
    // its answer on the way: true when a run left it (it was stopped, killed, or ended
    // waiting for an answer). setUnsettled(true) leaves it at once, so that a run killed
    // later still leaves it; setUnsettled(false) says the line is settled again, and the
    // note goes when the run ends that way.
    virtual bool leftUnsettled() const { return false; }
    virtual void setUnsettled(bool /*unsettled*/) {}
};
