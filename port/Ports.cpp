#include "port/Ports.h"

#include "port/PortNumbering.h"
#include "port/WindowsPortNames.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

std::vector<std::string> splitAtColons(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

#ifdef __linux__
// The first line of a small sysfs file, without its line end; empty when there is none.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The USB product name of the adapter behind a tty, as its own firmware gives it
// ("FT232R USB UART"): the first "product" file on the way up from the tty's device, which
// for ttyUSB sits two levels up (port, interface, device) and for ttyACM one.
std::string sysfsDescription(const std::string& name) {
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path("/sys/class/tty") / name / "device", ec);
    if (ec)
        return {};
    for (int up = 0; up < 4 && dir.has_relative_path(); ++up, dir = dir.parent_path()) {
        std::error_code ignored;
        if (fs::exists(dir / "product", ignored))
            return firstLine(dir / "product");
        // A USB device's own folder ends the search: above it is the hub.
        if (fs::exists(dir / "idVendor", ignored))
            return {};
    }
    return {};
}

// A legacy port (ttyS*) that the kernel reserves whether or not a UART answers: its "type" is
// 0 (no UART found), and it would take a number that no adapter could use.
bool isEmptyLegacyPort(const fs::path& entry) {
    std::error_code ec;
    if (!fs::exists(entry / "type", ec))
        return false;
    return firstLine(entry / "type") == "0";
}
#endif

std::string descriptionOf([[maybe_unused]] const std::string& device) {
#ifdef __linux__
    const std::string prefix = "/dev/";
    if (device.rfind(prefix, 0) == 0 && device.find('/', prefix.size()) == std::string::npos)
        return sysfsDescription(device.substr(prefix.size()));
#endif
    return {};
}

std::vector<PortNumbering::Listed> systemSerialDevices() {
    std::vector<std::string> devices;
    std::error_code ec;
#if defined(__linux__)
    for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (fs::exists(it->path() / "device", linkError) && !isEmptyLegacyPort(it->path()))
            devices.push_back("/dev/" + it->path().filename().string());
    }
#elif defined(__APPLE__)
    for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("cu.", 0) == 0)
            devices.push_back(it->path().string());
    }
#endif
    std::sort(devices.begin(), devices.end());
    std::vector<PortNumbering::Listed> listed;
    for (const std::string& device : devices)
        listed.push_back({device, descriptionOf(device)});
    return listed;
}

// The system's numbering for this run, made on first use.
std::mutex numberingMutex;
std::optional<PortNumbering> numbering;

std::vector<PortSlot> systemSlots(bool lookAgain) {
    std::lock_guard lock(numberingMutex);
    if (!numbering) {
        numbering.emplace(kPortCount);
        lookAgain = true;
    }
    if (lookAgain)
        numbering->update(systemSerialDevices());
    std::vector<PortSlot> slots;
    for (const PortNumbering::Slot& slot : numbering->slots())
        slots.push_back({slot.device, slot.description, slot.present});
    return slots;
}

std::optional<std::vector<PortSlot>> listedSlots() {
    const char* listed = std::getenv("KORVANE_PORTS");
    if (!listed)
        return std::nullopt;
    std::vector<PortSlot> slots;
    for (std::string& device : splitAtColons(listed)) {
        std::error_code ec;
        const bool present = !device.empty() && fs::exists(device, ec);
        slots.push_back({device, descriptionOf(device), present});
    }
    slots.resize(kPortCount);
    return slots;
}
#endif

std::vector<PortSlot> slotsNow([[maybe_unused]] bool lookAgain) {
#ifdef _WIN32
    // Each number is a name the system may or may not answer to; the adapter's name, where
    // Windows knows one, goes beside it.
    const std::map<int, std::string> names = windowsPortNames();
    std::vector<PortSlot> slots;
    for (int n = 1; n <= kPortCount; ++n) {
        const auto name = names.find(n);
        slots.push_back(
            {"COM" + std::to_string(n), name != names.end() ? name->second : std::string(), true});
    }
    return slots;
#else
    if (auto listed = listedSlots())
        return std::move(*listed);
    return systemSlots(lookAgain);
#endif
}

}  // namespace

bool portsComeAndGo() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

std::vector<PortSlot> portSlots() {
    return slotsNow(false);
}

std::vector<PortSlot> refreshPortSlots() {
    return slotsNow(true);
}

std::vector<std::string> portDevices() {
    std::vector<std::string> devices;
    for (const PortSlot& slot : portSlots())
        devices.push_back(slot.device);
    return devices;
}

std::string portDevice(int port) {
    if (port < 1 || port > kPortCount)
        return {};
    return portDevices().at(static_cast<std::size_t>(port - 1));
}

std::string portDetail([[maybe_unused]] const PortSlot& slot) {
#ifdef _WIN32
    return slot.description;
#else
    std::string detail = slot.device;
    if (!detail.empty() && !slot.description.empty())
        detail += "  " + slot.description;
    return detail;
#endif
}
