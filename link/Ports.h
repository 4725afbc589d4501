#pragma once

#include <QString>
#include <QStringList>

// Port numbers 1 to 10 and the devices behind them.
// Windows: port n is COMn. Elsewhere: the n-th entry of KORVANE_PORTS (device paths
// separated by ':') when that variable is set, else the n-th serial device the system lists,
// sorted by name. A number with nothing behind it maps to empty text and never opens.
// Thread: any; reads the environment and the system's port list on every call.
inline constexpr int kPortCount = 10;

QString portDevice(int port);

// The ten devices, index 0 for port 1.
QStringList portDevices();

// The device to show beside "Com n" in the menu; empty on Windows, where COMn says it all.
QString portDeviceHint(int port);
