#include "PortOpening.h"

#include "IniFile.h"
#include "NumberText.h"
#include "PortChoice.h"
#include "Ports.h"
#include "ProgramArguments.h"
#include "Settings.h"

DeviceChoice chooseDevice(const CliOptions& options) {
    if (!options.device.empty())
        return {options.device, {}};

    int port = 0;
    if (options.port) {
        port = *options.port;
    } else {
        const auto config = defaultConfigPath();
        std::string unreadable;
        const auto stored =
            readWholeNumber(ReadIniValue(kSettingsSection, kPortKey, config, &unreadable));
        if (!unreadable.empty())
            return {{}, unreadable + "; give --port N or --device PATH"};
        if (!stored || *stored < 1 || *stored > kPortCount) {
            return {{},
                    "no port stored in " + pathText(config) +
                        "; give --port N or --device PATH"};
        }
        port = static_cast<int>(*stored);
    }

    const std::string device = portDevice(port);
    if (device.empty())
        return {{}, "port " + std::to_string(port) + " has no device"};
    return {device, {}};
}

bool openDevice(SerialLink& link, const std::string& device, std::string* error) {
    if (!link.open(device, error))
        return false;
    link.ClearBuffers();
    return true;
}
