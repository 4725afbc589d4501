/*
 * Prints one TAB-separated line for each numbered port, with the port's device and whether that
 * device opens, probed by actually opening it.
 */
#include "cli/PortList.h"

#include "cli/ExitStatus.h"
#include "port/Ports.h"
#include "port/SerialLink.h"

#include <string>
#include <vector>

int listPorts(std::FILE* out) {
    const std::vector<std::string> devices = portDevices();
    for (int n = 1; n <= kPortCount; ++n) {
        // portDevices() is indexed by n - 1 through at(), so it must hold at least kPortCount
        // entries.
        const std::string& device = devices.at(static_cast<std::size_t>(n - 1));
        const char* state = "no device";
        if (!device.empty()) {
            SerialLink probe;
            state = probe.open(device) ? "opens" : "does not open";
        }
        std::fprintf(out, "Com %d\t%s\t%s\n", n, device.empty() ? "-" : device.c_str(), state);
    }
    std::fflush(out);
    return kExitSuccess;
}
