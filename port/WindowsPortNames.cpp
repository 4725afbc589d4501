/*
 * Enumerates the present devices of the Ports class through SetupAPI and keys each one by the COM
 * number read from its PortName registry value. Each key maps to the device's friendly name, with
 * the trailing " (COMn)" removed. Devices whose port name is not COM followed by digits, or whose
 * friendly name is empty, are skipped. A later device with the same number replaces an earlier
 * one.
 */
#include "port/WindowsPortNames.h"

#ifdef _WIN32

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// "COM3" -> 3; anything else (LPT1, a name of a driver's own) -> 0.
int comNumber(std::string_view name) {
    // A name needs "COM" and at least one more character; "COM0" also yields 0, so it is treated
    // as no COM port.
    if (name.size() < 4 || name.substr(0, 3) != "COM")
        return 0;
    int n = 0;
    for (const char c : name.substr(3)) {
        // Stopping once n passes 255 keeps a long run of digits from overflowing the int; "COM03"
        // still gives 3.
        if (c < '0' || c > '9' || n > 255)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The device's "PortName" value (COM3), from its hardware key.
std::string portNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    char value[64] = {};
    // One byte fewer than the buffer, so the last zero stays and the text is terminated even if
    // the stored value lacks its own terminator.
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    const LONG read =
        ::RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    // A failed read or a non-string value gives an empty name, which comNumber turns into 0.
    return read == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

std::string friendlyNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    std::vector<char> name(256);
    // The first try uses 256 bytes; if that is too small the buffer is resized to the reported
    // size plus one and tried once more. Any other error gives up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD needed = 0;
        if (::SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(name.data()),
                                                static_cast<DWORD>(name.size() - 1), &needed))
            return std::string(name.data());
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        name.assign(needed + 1, '\0');
    }
    return {};
}

// "USB Serial Port (COM3)" -> "USB Serial Port".
std::string withoutPortSuffix(std::string name, std::string_view port) {
    const std::string suffix = " (" + std::string(port) + ")";
    // The test is strictly greater, so a name that is nothing but the suffix is kept whole.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

}  // namespace

std::map<int, std::string> windowsPortNames() {
    std::map<int, std::string> names;
    const HDEVINFO devices =
        ::SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // The loop ends when enumeration fails, which is how SetupAPI reports that there are no more
    // devices.
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const std::string port = portNameOf(devices, device);
        const int n = comNumber(port);
        if (n == 0)
            continue;
        const std::string name = withoutPortSuffix(friendlyNameOf(devices, device), port);
        if (!name.empty())
            names[n] = name;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

#endif
