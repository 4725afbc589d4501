#include "Ports.h"

#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

QStringList portDevices() {
    QStringList devices;
#ifdef _WIN32
    for (int n = 1; n <= kPortCount; ++n) devices << QStringLiteral("COM%1").arg(n);
#else
    if (qEnvironmentVariableIsSet("KORVANE_PORTS")) {
        devices = qEnvironmentVariable("KORVANE_PORTS").split(QLatin1Char(':'));
    } else {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            devices << info.systemLocation();
        std::sort(devices.begin(), devices.end());
    }
#endif
    while (devices.size() < kPortCount) devices << QString();
    return devices.mid(0, kPortCount);
}

QString portDevice(int port) {
    if (port < 1 || port > kPortCount) return {};
    return portDevices().at(port - 1);
}

QString portDeviceHint(int port) {
#ifdef _WIN32
    Q_UNUSED(port);
    return {};
#else
    return portDevice(port);
#endif
}
