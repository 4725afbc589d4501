#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The simulator's device opened as the utility would: raw, 9600 8N1, with
// plain POSIX calls so the tests do not lean on the code under test.
class RawPort {
public:
    RawPort() = default;
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;
    ~RawPort();

    bool open(const QString& device);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool write(const QByteArray& bytes);
    // Reads until done(everything read so far) holds or timeoutMs passes;
    // returns all it read. The timeout only bounds the wait.
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done, int timeoutMs);
    QByteArray readCount(qsizetype count, int timeoutMs);
    QByteArray readUntilEndsWith(const QByteArray& tail, int timeoutMs);
    // Whatever is waiting now, without blocking.
    QByteArray readAvailable();

private:
    int m_fd = -1;
};
