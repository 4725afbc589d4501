#pragma once

#include <string>
#include <vector>

// Port numbers 1 to 10 and the devices behind them.
// Windows: port n is COMn (the link opens it as \\.\COMn).
// Elsewhere: the n-th entry of KORVANE_PORTS (device paths separated by ':') when that
// variable is set; else the n-th of the system's serial devices sorted by name. On Linux
// those are the entries of /sys/class/tty that have a "device" link (a port backed by
// hardware or a driver: ttyS*, ttyUSB*, ttyACM*, ...; not the virtual consoles or ptys),
// each as /dev/<name>. Other systems list none and need KORVANE_PORTS.
// A number with nothing behind it maps to empty text and never opens.
// Thread: any; reads the environment and the system's port list on every call.
inline constexpr int kPortCount = 10;

std::string portDevice(int port);

// The ten devices, index 0 for port 1.
std::vector<std::string> portDevices();

// The device to show beside "Com n" in the menu; empty on Windows, where COMn says it all.
std::string portDeviceHint(int port);
