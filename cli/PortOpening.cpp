#include "PortOpening.h"

#include "IniFile.h"
#include "NumberText.h"
#include "PortChoice.h"
#include "Ports.h"
#include "Settings.h"

DeviceChoice chooseDevice(const CliOptions& options) {
    if (!options.device.isEmpty())
        return {options.device, {}};

    int port = 0;
    if (options.port) {
        port = *options.port;
    } else {
        const auto config = defaultConfigPath();
        const auto stored = readWholeNumber(ReadIniValue(kSettingsSection, kPortKey, config));
        if (!stored || *stored < 1 || *stored > kPortCount) {
            return {{},
                    QStringLiteral("no port stored in %1; give --port N or --device PATH")
                        .arg(QString::fromStdString(config.string()))};
        }
        port = static_cast<int>(*stored);
    }

    const QString device = portDevice(port);
    if (device.isEmpty())
        return {{}, QStringLiteral("port %1 has no device").arg(port)};
    return {device, {}};
}

bool openDevice(SerialLink& link, const QString& device, QString* error) {
    if (!link.open(device, error))
        return false;
    link.ClearBuffers();
    return true;
}
