#include "SerialLink.h"

#include "LinkLog.h"

#include <QSerialPort>
#include <QThread>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

using namespace std::chrono_literals;

// No single wait is longer than this, so a cancel is seen promptly.
constexpr auto kSlice = 50ms;
// One character of 10 bits at 9600 baud.
constexpr auto kCharTime = std::chrono::microseconds(1042);
constexpr auto kDrainMargin = 250ms;

// Rounded up: a wait cut to whole milliseconds downwards would end before its deadline.
std::chrono::milliseconds until(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, 0ms);
}

QByteArray hex(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ');
}

}  // namespace

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() { close(); }

bool SerialLink::open(const QString& device, QString* error) {
    close();
    if (device.isEmpty()) {
        if (error) *error = QStringLiteral("no device");
        return false;
    }
    if (!m_port) m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // Unlimited: the link keeps every byte until a reader takes it.
    m_port->setReadBufferSize(0);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error) *error = m_port->errorString();
        qCDebug(lcLink) << "cannot open" << device << m_port->errorString();
        return false;
    }
    m_device = device;
    m_rx.clear();
    m_rxPos = 0;
    m_unsentEstimate = 0;
    qCDebug(lcLink) << "opened" << device;
    return true;
}

void SerialLink::close() {
    if (m_port && m_port->isOpen()) {
        m_port->close();
        qCDebug(lcLink) << "closed" << m_device;
    }
    m_device.clear();
}

bool SerialLink::isOpen() const { return m_port && m_port->isOpen(); }

void SerialLink::setPortLostHandler(std::function<void(const QString&)> handler) {
    m_portLost = std::move(handler);
}

void SerialLink::portLost(const QString& why) {
    const QString device = m_device;
    qCWarning(lcLink) << "port lost:" << device << why;
    close();
    if (m_portLost) m_portLost(device + QStringLiteral(": ") + why);
}

bool SerialLink::pump(std::chrono::milliseconds wait) {
    if (!isOpen()) return false;
    m_port->clearError();
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(static_cast<int>(wait.count()))) {
        const auto err = m_port->error();
        if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError) {
            portLost(m_port->errorString());
        } else if (!m_port->isOpen()) {
            portLost(QStringLiteral("closed by the system"));
        }
        return false;
    }
    const QByteArray got = m_port->readAll();
    if (got.isEmpty()) return false;
    qCDebug(lcWire) << "rx" << got.toHex(' ');
    compact();
    m_rx.append(got.constData(), static_cast<std::size_t>(got.size()));
    return true;
}

void SerialLink::compact() {
    if (m_rxPos > 65536 && m_rxPos * 2 > m_rx.size()) {
        m_rx.erase(0, m_rxPos);
        m_rxPos = 0;
    }
}

void SerialLink::ClearBuffers() {
    m_rx.clear();
    m_rxPos = 0;
    if (!isOpen()) return;
    m_port->clear(QSerialPort::Input);
    clearTransmit();
}

void SerialLink::clearTransmit() {
    m_unsentEstimate = 0;
    if (isOpen()) m_port->clear(QSerialPort::Output);
}

void SerialLink::send(std::string_view bytes) {
    if (!isOpen() || bytes.empty()) return;
    qCDebug(lcWire) << "tx" << hex(bytes);
    m_port->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_unsentEstimate += bytes.size();
    // Without an event loop Qt hands nothing to the system until one of its waits runs.
    flushToSystem(Clock::now() + kCharTime * static_cast<int>(m_unsentEstimate) + kDrainMargin);
}

void SerialLink::sendCommand(std::string_view text) {
    std::string bytes(text);
    bytes += '\r';
    send(bytes);
}

bool SerialLink::flushToSystem(Clock::time_point deadline) {
    while (isOpen() && m_port->bytesToWrite() > 0) {
        if (cancelled() || Clock::now() >= deadline) return false;
        m_port->clearError();
        if (!m_port->waitForBytesWritten(static_cast<int>(std::min(until(deadline), kSlice).count()))) {
            const auto err = m_port->error();
            if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError) {
                portLost(m_port->errorString());
                return false;
            }
        }
    }
    return true;
}

int SerialLink::driverOutputCount() const {
    if (!isOpen()) return 0;
#ifdef _WIN32
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(reinterpret_cast<HANDLE>(m_port->handle()), &errors, &stat)) return 0;
    return static_cast<int>(stat.cbOutQue);
#else
    int queued = 0;
    if (::ioctl(m_port->handle(), TIOCOUTQ, &queued) != 0) return 0;
    return queued;
#endif
}

void SerialLink::WaitDrained() {
    if (!isOpen()) return;
    const auto deadline =
        Clock::now() + kCharTime * static_cast<int>(m_unsentEstimate) + kDrainMargin;
    m_unsentEstimate = 0;
    if (!flushToSystem(deadline)) return;
    while (isOpen() && !cancelled() && driverOutputCount() > 0 && Clock::now() < deadline) {
        // Receiving doubles as the pause between two looks at the driver's count.
        pump(std::min(until(deadline), 1ms));
    }
}

bool SerialLink::ReadReply(std::string& rxLine) {
    rxLine.clear();
    auto lastByte = Clock::now();
    for (;;) {
        bool tookAny = false;
        while (m_rxPos < m_rx.size()) {
            const char c = m_rx[m_rxPos++];
            tookAny = true;
            if (c == '\r') return true;
            if (c != '\n') rxLine += c;
        }
        if (tookAny) lastByte = Clock::now();
        if (!isOpen() || cancelled()) return false;
        const auto giveUp = lastByte + m_replySilence;
        if (Clock::now() >= giveUp) return false;
        pump(std::min(until(giveUp), kSlice));
    }
}

std::optional<char> SerialLink::takeChar() {
    if (m_rxPos >= m_rx.size()) pump(0ms);
    if (m_rxPos >= m_rx.size()) return std::nullopt;
    return m_rx[m_rxPos++];
}

void SerialLink::Delay(int ms) {
    if (ms <= 0) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (isOpen() && !cancelled()) {
        if (Clock::now() >= deadline) return;
        if (pump(std::min(until(deadline), kSlice))) {
            // Let a stream gather for a moment: a wake-up per byte at 960 bytes a second
            // costs CPU for nothing, and the system holds far more than 20 ms of bytes.
            QThread::msleep(static_cast<unsigned long>(std::min(until(deadline), 20ms).count()));
        }
    }
}
