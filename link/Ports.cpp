/*
 * Maps port numbers to device names: COMn on Windows, else the KORVANE_PORTS list or the sorted
 * sysfs tty entries that have a device link.
 */
#include "Ports.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

#ifndef _WIN32
std::vector<std::string> splitAtColons(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto colon = text.find(':', start);
        // With no colon left, the length clamps to the remainder, so "a::b" gives "a", "", "b" and
        // empty text gives one empty entry.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

std::vector<std::string> systemSerialDevices() {
    namespace fs = std::filesystem;
    std::vector<std::string> devices;
    std::error_code ec;
    // An error while listing ends the loop, keeping the devices found so far.
    for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (fs::exists(it->path() / "device", linkError))
            devices.push_back("/dev/" + it->path().filename().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}
#endif

}  // namespace

std::vector<std::string> portDevices() {
    std::vector<std::string> devices;
#ifdef _WIN32
    for (int n = 1; n <= kPortCount; ++n)
        devices.push_back("COM" + std::to_string(n));
#else
    if (const char* listed = std::getenv("KORVANE_PORTS"))
        devices = splitAtColons(listed);
    else
        devices = systemSerialDevices();
#endif
    // Pads with empty text or drops extras, so the at() in portDevice finds an entry for ports 1
    // to 10.
    devices.resize(kPortCount);
    return devices;
}

std::string portDevice(int port) {
    if (port < 1 || port > kPortCount)
        return {};
    return portDevices().at(static_cast<std::size_t>(port - 1));
}

std::string portDeviceHint([[maybe_unused]] int port) {
#ifdef _WIN32
    return {};
#else
    return portDevice(port);
#endif
}
