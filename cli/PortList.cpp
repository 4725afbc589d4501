#include "PortList.h"

#include "ExitStatus.h"
#include "Ports.h"
#include "SerialLink.h"

int listPorts(std::FILE* out) {
    const QStringList devices = portDevices();
    for (int n = 1; n <= kPortCount; ++n) {
        const QString& device = devices.at(n - 1);
        QString state = QStringLiteral("no device");
        if (!device.isEmpty()) {
            SerialLink probe;
            state = probe.open(device) ? QStringLiteral("opens") : QStringLiteral("does not open");
        }
        const QByteArray shown = device.isEmpty() ? QByteArray("-") : device.toLocal8Bit();
        std::fprintf(out, "Com %d\t%s\t%s\n", n, shown.constData(), qPrintable(state));
    }
    std::fflush(out);
    return kExitSuccess;
}
