#pragma once

// Inside port/ only: it brings in Asio. The part a Windows serial port and a network port
// share: a stream on an io_context that only this port runs, on the link's thread, with at
// most one read and one write outstanding.

#include "port/LinePort.h"

#include <asio/io_context.hpp>
#include <asio/write.hpp>

#include <string>
#include <vector>

template <class Stream>
class AsioStreamPort : public LinePort {
public:
    explicit AsioStreamPort(Sink sink) : LinePort(std::move(sink)) {}

    bool isOpen() const override { return m_stream.is_open(); }

    bool receive(Clock::time_point deadline) override {
        if (!isOpen())
            return false;
        m_arrived = false;
        m_io.restart();
        startRead();
        while (!m_arrived && failure().empty()) {
            if (!runOne(deadline))
                break;
            // A read that ended without bytes (possible on Windows) is simply asked again.
            if (!m_arrived)
                startRead();
        }
        return m_arrived;
    }

    void queue(std::string_view bytes) override { m_outgoing.append(bytes); }
    bool sending() const override { return m_writing || !m_outgoing.empty(); }

    void flush(Clock::time_point deadline) override {
        if (!isOpen() || !failure().empty())
            return;
        m_io.restart();
        startWrite();
        // Receiving goes on meanwhile, as in every other wait.
        startRead();
        while (m_writing && failure().empty()) {
            if (!runOne(deadline))
                break;
            startRead();
        }
    }

protected:
    // The data bytes of `n` bytes just read into `bytes`; a Telnet stream takes its commands
    // out first. Delivers what it keeps.
    virtual void received(const char* bytes, std::size_t n) {
        m_arrived = true;
        deliver(bytes, n);
    }
    // What goes on the wire for `data`, before anything owed (Telnet doubles its IAC bytes).
    virtual std::string encoded(const std::string& data) { return data; }
    // Why a failed read or write failed, in the user's words.
    virtual std::string why(const asio::error_code& ec) { return ec.message(); }

    void noteArrived() { m_arrived = true; }

    void startRead() {
        if (m_reading || !failure().empty() || !isOpen())
            return;
        m_reading = true;
        m_stream.async_read_some(asio::buffer(m_readBuffer),
                                 [this](const asio::error_code& ec, std::size_t n) {
                                     m_reading = false;
                                     if (n > 0)
                                         received(m_readBuffer.data(), n);
                                     noteError(ec);
                                 });
    }

    void startWrite() {
        if (m_writing || (m_outgoing.empty() && m_control.empty()) || !failure().empty() ||
            !isOpen())
            return;
        m_inFlight = std::move(m_control);
        m_control.clear();
        m_inFlight += encoded(m_outgoing);
        m_outgoing.clear();
        m_writing = true;
        asio::async_write(m_stream, asio::buffer(m_inFlight),
                          [this](const asio::error_code& ec, std::size_t) {
                              m_writing = false;
                              m_inFlight.clear();
                              noteError(ec);
                              if (!ec)
                                  startWrite();
                          });
    }

    void noteError(const asio::error_code& ec) {
        if (!ec || ec == asio::error::operation_aborted)
            return;
        fail(why(ec));
    }

    // Runs one ready handler, or waits for one until `deadline` (the io_context's own wait:
    // epoll or the completion port with a time-out, no timer to set and take back at every
    // wait). A deadline already past still runs what is ready. False when nothing ran.
    bool runOne(Clock::time_point deadline) {
        if (Clock::now() >= deadline)
            return m_io.poll_one() > 0;
        return m_io.run_one_until(deadline) > 0;
    }

    // Runs the cancelled read and write to their handlers, within a bound.
    void settle() {
        const auto limit = Clock::now() + std::chrono::milliseconds(500);
        m_io.restart();
        while ((m_reading || m_writing) && m_io.run_one_until(limit) > 0) {
        }
    }

    void cancelAll() {
        asio::error_code ignored;
        m_stream.cancel(ignored);
        settle();
    }

    // True while the system still holds a read or a write of ours: its buffer may yet be
    // written to, and the io_context's destructor would wait for it.
    bool busy() const { return m_reading || m_writing; }
    // What close() says of the read and write after settle().
    const char* held() const { return m_reading ? "read" : m_writing ? "write" : nullptr; }
    bool reading() const { return m_reading; }
    bool writing() const { return m_writing; }
    void dropQueued() { m_outgoing.clear(); }

    asio::io_context m_io;  // first: destroyed after the objects that use it
    Stream m_stream{m_io};
    std::string m_control;  // owed before any data (Telnet's answers)

private:
    std::vector<char> m_readBuffer = std::vector<char>(4096);
    bool m_reading = false;
    bool m_writing = false;
    bool m_arrived = false;  // data bytes came since the current wait began
    std::string m_outgoing;  // queued, not yet given to the stream
    std::string m_inFlight;  // the bytes of the outstanding write
};
