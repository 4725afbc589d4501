/*
 * Chooses the device a command talks to, opens it, and words the failure when it does not open.
 * chooseDevice takes --device first, then --port, then the stored network port, then the stored
 * port number. Its DeviceChoice carries either a device or an error text, and openFailureMessage
 * uses its port number to name what failed.
 */
#include "cli/PortOpening.h"

#include "cli/ProgramArguments.h"
#include "pc/IniFile.h"
#include "pc/NumberText.h"
#include "pc/Settings.h"
#include "port/NetworkPortSetting.h"
#include "port/PortChoice.h"
#include "port/PortTexts.h"
#include "port/Ports.h"

DeviceChoice chooseDevice(const CliOptions& options) {
    // A device given directly gets port 0, so any failure message names it by its path.
    if (!options.device.empty())
        return {options.device, 0, {}};

    int port = 0;
    if (options.port) {
        port = *options.port;
    } else {
        const auto config = defaultConfigPath();
        // A network port chosen in the window comes before the numbered port kept beside it.
        // A file that cannot be read is told by the read of Port below.
        std::string unreadable;
        if (const std::string network = storedNetworkPort(config, &unreadable); !network.empty())
            return {network, 0, {}};
        // The network read may already have filled this; only the report from the Port read below
        // is acted on.
        unreadable.clear();
        const auto stored =
            readWholeNumber(ReadIniValue(kSettingsSection, kPortKey, config, &unreadable));
        if (!unreadable.empty())
            return {{}, 0, unreadable + "; give --port N or --device PATH"};
        // The stored value must be a whole number from 1 to kPortCount. A missing value, 0, or
        // anything above kPortCount gives the "no port stored" error.
        if (!stored || *stored < 1 || *stored > kPortCount) {
            return {{},
                    0,
                    "no port stored in " + pathText(config) + "; give --port N or --device PATH"};
        }
        port = static_cast<int>(*stored);
    }

    const std::string device = portDevice(port);
    // An empty device means the number maps to nothing; the error keeps the port number.
    if (device.empty())
        return {{}, port, "port " + std::to_string(port) + " has no device"};
    return {device, port, {}};
}

bool openDevice(SerialLink& link, const std::string& device, std::string* error,
                PortOpenFailure* failure) {
    if (!link.open(device, error, failure))
        return false;
    link.ClearBuffers();
    return true;
}

std::string openFailureMessage(const DeviceChoice& choice, PortOpenFailure failure,
                               const std::string& systemError) {
    if (failure == PortOpenFailure::NoConnection)
        return systemError;
    if (failure == PortOpenFailure::InUse || failure == PortOpenFailure::PermissionDenied)
        return portOpenFailedText(choice.port ? comName(choice.port) : choice.device, failure);
    return "cannot open " + choice.device + ": " + systemError;
}
