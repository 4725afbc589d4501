#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class LinePort;

// Why a port did not open, as far as the user can do something about it.
enum class PortOpenFailure {
    None,              // it opened
    NoDevice,          // nothing by that name (an adapter unplugged, a number with no device)
    PermissionDenied,  // the user may not open it (Linux: not in the 'dialout' group)
    InUse,             // another program (or another window of this one) holds it
    Other,             // anything else: a device that is no serial port, a driver's error
    NoConnection,      // a network port that could not be reached or set up; the message
                       // says it all ("cannot connect to HOST:PORT - connection refused")
};

// The kind of a system error from opening a device: an errno value on POSIX, a Win32 error
// code on Windows (where a port held by another program answers "access denied").
PortOpenFailure openFailureOf(int systemError);

// The serial port (Com1) and the line primitives every exchange is built from.
//
// Thread: one SerialLink belongs to one thread. It owns its port (and, for a Windows serial
// port or a network port, the Asio io_context that port runs on; nothing else runs on it, and
// it runs only inside the calls below, on the calling thread). Every call must come from that one
// thread, except requestCancel() and clearCancel(), which any thread may call (requestCancel() even
// from a signal handler).
//
// Waits: every wait is the system's own bounded wait for the port (poll on a POSIX serial
// port, the io_context's wait on a completion port or a socket, with a read outstanding),
// never longer than 50 ms at a time, so nothing spins and a cancel is seen between two
// slices. Each kind of port lives in a file of its own behind one interface (LinePort.h).
//
// Receiving: bytes are moved from the port into the link's own buffer during every Delay,
// WaitDrained, ReadReply and takeChar, so a reply that arrives while the caller waits is kept
// whole however small the system's buffer is. Nothing is dropped except by ClearBuffers and
// clearBuffersSeeing (which looks at what it drops).
//
// No port: with no port open, or once the port has been lost, every primitive returns at
// once: a read is a failed read, a wait ends immediately, sends go nowhere.
//
// Network ports: an answer comes later through a network than on a cable (the trip there and
// back, the server's buffering). Every wait for the first byte of an answer, that is, a wait
// that begins before any byte has come since the last send(), is longer by the network's
// share (answerShare(), see networkShare() in NetworkConnect.h): ReadReply's give-up, the
// deadline of waitForLine, and takeChar, which then waits for the answer's first line. Once a
// byte has come, every wait is as on a cable; Delay, WaitDrained and waitQuiet, the
// protocol's own waits, never change.
//
// Cancel: once requestCancel() has been called every wait returns promptly (within about
// 50 ms) and every read fails, until clearCancel().
//
// Limits: a reply line and the bytes received but not yet taken are bounded far above what
// a controller can send (its largest section is well under a megabyte, and 9600 baud brings
// 3.5 MB an hour). Reaching either limit means something else is talking, or talking
// without end: the exchange is over. The link logs which limit was reached, drops what it
// holds, discards what keeps coming, and every read fails (ReadReply false, takeChar
// nothing) until ClearBuffers() or the next open() starts a new exchange.
class SerialLink {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t line = std::size_t(4) << 20;     // bytes of one reply line
        std::size_t buffer = std::size_t(32) << 20;  // bytes received and not yet taken
    };

    SerialLink();
    explicit SerialLink(Limits limits);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens `device` at 9600 baud, no parity, 8 data bits, 1 stop bit, no handshaking.
    // Stale bytes are not discarded here; OpenComPort empties both buffers itself.
    // Returns false and fills `error` (the system's words) and `failure` (its kind) when the
    // device does not exist, may not be opened, or is in use.
    // A network port ("tcp://HOST:PORT", "rfc2217://HOST:PORT", see NetworkAddress.h) is
    // connected instead, within the connect limit (10 s), and with rfc2217:// its far port is
    // set to 9600,N,8,1 and checked before open() returns; `error` then holds the whole
    // message ("cannot connect to HOST:PORT - no answer within 10 s"). Everything below works
    // the same on it: the server closing the connection is a lost port.
    // POSIX: `device` is a path; the link takes exclusive use of it (TIOCEXCL and an flock on
    // the open device, no lock file), so a second open of the same device, by this program or
    // another, is refused while it is open. Windows: "COMn" is opened as "\\.\COMn" (so
    // COM10 and above work), and Windows itself refuses a second open.
    // close() puts back the device's settings as open() found them (POSIX).
    bool open(const std::string& device, std::string* error = nullptr,
              PortOpenFailure* failure = nullptr);
    void close();
    bool isOpen() const;
    std::string device() const { return m_device; }

    // Called once, on the link thread, when the port fails with anything but a time-out
    // (an adapter pulled, the other end gone). The port is closed before the call.
    void setPortLostHandler(std::function<void(const std::string&)> handler);

    // ReadReply gives up after this much silence (default 250 ms: far above the 1.04 ms
    // between characters at 9600 baud, below the callers' own 500 ms waits).
    void setReplySilence(std::chrono::milliseconds silence) { m_replySilence = silence; }
    // How long open() may take to reach and set up a network port (default 10 s).
    void setConnectLimit(std::chrono::milliseconds limit) { m_connectLimit = limit; }

    void requestCancel() { m_cancel.store(true); }
    void clearCancel() { m_cancel.store(false); }
    bool cancelled() const { return m_cancel.load(); }

    // Discards every received byte (ours and the system's), then every byte not yet sent.
    // With rfc2217:// the server is asked to empty its own buffers too (PURGE-DATA).
    void ClearBuffers();
    // The same, except that the received bytes are first read out and looked at rather than
    // dropped unseen, and none still on its way is discarded (neither the system's nor, with
    // rfc2217://, the server's): a byte that comes after the look stays for the next read.
    // True when anything but LF bytes had come, or a limit had dropped some.
    bool clearBuffersSeeing();
    // Discards the bytes not yet sent, and only those (rfc2217://: the server's as well).
    void clearTransmit();
    // Queues `bytes` for sending, unchanged, in one write, and hands them to the system.
    void send(std::string_view bytes);
    // A command: its text and one CR, in one write.
    void sendCommand(std::string_view text);
    // Returns once the bytes sent so far have left the port (the driver's output count is 0),
    // or after the time they need on the wire at 9600 baud plus 250 ms, whichever comes first.
    // A network port cannot say when its far port has sent them: the wait lasts until the
    // socket has sent them, then for their time on the wire at 9600 baud (10 bits a byte).
    void WaitDrained();
    // Reads one line: CR ends it (and is not kept), LF is dropped wherever it stands, every
    // other byte is kept. True when a CR ended the line; false after the reply silence (the
    // bytes that did arrive stay in `rxLine`), plus the network's share while no byte of
    // the answer has come. Bytes after the CR stay for the next read.
    bool ReadReply(std::string& rxLine) { return ReadReplyNotBefore(rxLine, Clock::now()); }
    // As ReadReply, but the silence that ends the read is counted from `notBefore` when that
    // comes after the last byte: the line is still taken the moment its CR arrives, yet a
    // read that gets nothing gives up at `notBefore` plus the reply silence, not sooner.
    bool ReadReplyNotBefore(std::string& rxLine, std::chrono::steady_clock::time_point notBefore);
    // Receives until a CR is among the bytes not yet taken, then returns true at once; false
    // at `deadline` (plus the network's share while no byte of the answer has come), at once
    // after a cancel or without a port. Takes no byte.
    bool waitForLine(std::chrono::steady_clock::time_point deadline);
    // The oldest received byte, or nothing when none is waiting. Does not wait on a cable;
    // through a network, while no byte of the answer has come, it first waits for the
    // answer's first line (a CR), for the network's share at most.
    std::optional<char> takeChar();
    // Takes and drops every received byte (those already waiting first) until none has come
    // for `quiet`, counted from the call or the last byte, whichever is later; or until
    // `deadline`, a cancel, or the loss of the port. Says whether the line went quiet and
    // whether anything but CR and LF came. Bytes dropped past a limit count as other bytes.
    struct QuietResult {
        bool quiet = false;
        bool onlyLineEnds = true;
    };
    QuietResult waitQuiet(std::chrono::milliseconds quiet, Clock::time_point deadline);
    // Waits `pause`, receiving meanwhile. Returns at once for a pause of zero or less.
    void Delay(std::chrono::milliseconds pause);

    // For the gaps between exchanges: takes what the port has without waiting for anything,
    // so that a port which went away meanwhile (an adapter pulled, the far end closed) is
    // noticed and reported through the lost-port handler at once, not at the next click.
    // One read that does not block (and on Windows one ClearCommError): cheap enough to run
    // every few seconds. What it takes stays for the next read, as it would have stayed in
    // the system's buffer, but never more than the newest kIdleHold bytes (a device talking
    // to nobody for hours must not fill memory). Does nothing with no port open.
    static constexpr std::size_t kIdleHold = 64 * 1024;
    void lookAtPort();

    // How much later an answer's first byte may come than on a cable: zero on a serial port,
    // the network's share on a network port (measured when it connects).
    std::chrono::milliseconds answerShare() const { return m_answerShare; }

    // Bytes received and not yet taken (for tests and diagnostics).
    std::size_t pendingBytes() const { return m_rx.size() - m_rxPos; }
    // Telnet answers and requests for an rfc2217:// server not yet sent (for tests and
    // diagnostics); at most 64 KiB: a server that leaves more than that unread is a lost port.
    std::size_t pendingControlBytes() const;
    // True from reaching a limit until ClearBuffers() or open().
    bool limitReached() const { return m_limitReached; }

private:
    // Moves whatever the port has into m_rx, waiting until `deadline` at the latest for
    // something to come. Returns true when bytes arrived.
    bool pump(Clock::time_point deadline);
    // Takes only what has already arrived; never waits.
    void pumpNow();
    // Waits until every byte handed to send() is with the system, or `deadline`.
    bool flushToSystem(Clock::time_point deadline);
    // The rest of WaitDrained for a network port: `wire` is the bytes' time at 9600 baud.
    void drainNetwork(std::chrono::microseconds wire);
    void reportFailure();
    void portLost(std::string why);
    void append(const char* bytes, std::size_t n);
    void compact();
    void reachLimit(const std::string& what);
    bool receiveUntilLine(Clock::time_point deadline);
    // A line of `length` bytes (its CR included) has come whole.
    void lineEnded(std::size_t length);
    // How long to let a line that has begun gather before looking again, `lineSoFar` bytes of
    // it being there.
    Clock::duration gather(std::size_t lineSoFar) const;
    // The network's share while no byte has come since the last send, zero otherwise.
    std::chrono::milliseconds firstByteShare() const;

    // The port of its kind (PosixSerialPort.cpp, WindowsSerialPort.cpp, NetworkPort.cpp).
    std::unique_ptr<LinePort> m_port;
    std::string m_device;
    std::string m_rx;
    std::size_t m_rxPos = 0;
    std::size_t m_unsentEstimate = 0;  // bytes handed over since the last drain
    std::chrono::milliseconds m_replySilence{250};
    std::chrono::milliseconds m_connectLimit{10000};
    std::chrono::milliseconds m_answerShare{0};
    bool m_answerStarted = true;  // a byte has come since the last send
    std::size_t m_linesSinceSend = 0;
    std::size_t m_firstLineLength = 0;  // of the last answer, 0 while none has come
    Limits m_limits;
    bool m_limitReached = false;
    std::atomic<bool> m_cancel{false};
    std::function<void(const std::string&)> m_portLost;
};
