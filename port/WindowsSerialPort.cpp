// Asio first: it brings in winsock2.h, which must come before windows.h.
#include "pc/LinkLog.h"
#include "port/AsioStreamPort.h"
#include "port/SerialPort.h"

#include <asio/serial_port.hpp>

#include <system_error>

#include <windows.h>

namespace {

// "COM10" and above only open through the device namespace; "COM1" opens either way.
std::string windowsDeviceName(const std::string& device) {
    if (device.rfind("\\\\", 0) == 0)
        return device;
    return "\\\\.\\" + device;
}

// A COM port through Asio's serial_port on a completion port. An overlapped read may hold
// bytes the driver has already handed over, so emptying the receive side first lets the read
// in progress finish.
class WindowsSerialPort final : public AsioStreamPort<asio::serial_port> {
public:
    explicit WindowsSerialPort(Sink sink) : AsioStreamPort(std::move(sink)) {}
    ~WindowsSerialPort() override { close(); }

    // Opens and sets the port; the system's error, if any. `opened` says whether the open
    // itself worked (a port that would not take the settings is closed again).
    asio::error_code open(const std::string& device, bool& opened) {
        asio::error_code ec;
        opened = false;
        // Asio's own open sets the read time-outs to 1, 0, 0 (a read waits for its first
        // byte, then returns what has come), which works on Windows and under Wine alike.
        m_stream.open(windowsDeviceName(device), ec);
        if (ec)
            return ec;
        opened = true;
        using Serial = asio::serial_port;
        m_stream.set_option(Serial::baud_rate(9600), ec);
        if (!ec)
            m_stream.set_option(Serial::character_size(8), ec);
        if (!ec)
            m_stream.set_option(Serial::parity(Serial::parity::none), ec);
        if (!ec)
            m_stream.set_option(Serial::stop_bits(Serial::stop_bits::one), ec);
        if (!ec)
            m_stream.set_option(Serial::flow_control(Serial::flow_control::none), ec);
        if (ec) {
            asio::error_code ignored;
            m_stream.close(ignored);
            return ec;
        }
        // DTR up while the port is open, as every POSIX system does on open (Asio's open
        // leaves it down). Some lines cannot show it (Wine on a pseudo-terminal); that is no
        // failure.
        ::EscapeCommFunction(m_stream.native_handle(), SETDTR);
        return {};
    }

    int outputCount() const override {
        if (!isOpen())
            return 0;
        DWORD errors = 0;
        COMSTAT stat{};
        auto& stream = const_cast<asio::serial_port&>(m_stream);
        if (!::ClearCommError(stream.native_handle(), &errors, &stat))
            return 0;
        return static_cast<int>(stat.cbOutQue);
    }

    void checkDevice() override {
        if (!isOpen())
            return;
        DWORD errors = 0;
        COMSTAT stat{};
        if (::ClearCommError(m_stream.native_handle(), &errors, &stat))
            return;
        const DWORD error = ::GetLastError();
        switch (error) {
            case ERROR_ACCESS_DENIED:
            case ERROR_BAD_COMMAND:
            case ERROR_DEVICE_NOT_CONNECTED:
            case ERROR_DEV_NOT_EXIST:
            case ERROR_GEN_FAILURE:
            case ERROR_INVALID_HANDLE:
            case ERROR_OPERATION_ABORTED:
                fail(std::system_category().message(static_cast<int>(error)));
                break;
            default:
                break;
        }
    }

    void purgeReceive() override {
        if (!isOpen())
            return;
        // A read in progress may already hold bytes: let it finish (they go to the link, to be
        // dropped with the rest), then empty the driver's buffer.
        cancelAll();
        if (busy())
            linklog::debug("a cancelled read was not handed back within the bound");
        if (isOpen())
            ::PurgeComm(m_stream.native_handle(), PURGE_RXABORT | PURGE_RXCLEAR);
    }

    void purgeTransmit() override {
        dropQueued();
        if (!isOpen())
            return;
        if (writing())
            cancelAll();
        ::PurgeComm(m_stream.native_handle(), PURGE_TXABORT | PURGE_TXCLEAR);
    }

    const char* close() override {
        if (m_stream.is_open()) {
            asio::error_code ignored;
            m_stream.cancel(ignored);
            m_stream.close(ignored);
        }
        // The cancelled read and write come back (closing the handle ends them too), within
        // a bound.
        settle();
        return held();
    }
};

}  // namespace

PortOpenFailure openFailureOf(int systemError) {
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_SUCCESS:
            return PortOpenFailure::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return PortOpenFailure::NoDevice;
        // Windows opens a COM port for one program at a time and turns the others away with
        // "access denied"; there are no per-user rights on serial ports to lack.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return PortOpenFailure::InUse;
        default:
            return PortOpenFailure::Other;
    }
}

std::unique_ptr<LinePort> openSerialPort(const std::string& device, LinePort::Sink sink,
                                         std::string& error, PortOpenFailure& failure) {
    auto port = std::make_unique<WindowsSerialPort>(std::move(sink));
    bool opened = false;
    const asio::error_code ec = port->open(device, opened);
    if (!ec)
        return port;
    error = ec.message();
    // A port that opened but would not take the settings is no device to use; one that did
    // not open says why.
    failure = opened ? PortOpenFailure::Other : openFailureOf(ec.value());
    return nullptr;
}
