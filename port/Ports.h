#pragma once

#include <string>
#include <vector>

// Port numbers 1 to 10 and the devices behind them.
//
// Windows: port n is COMn (the link opens it as \\.\COMn); its description is the name
// Windows gives the adapter behind it (SetupAPI), where it knows one.
//
// Elsewhere, with KORVANE_PORTS set (device paths separated by ':'; how the tests and the
// simulator plug in): port n is the n-th entry, read afresh on every call; an empty entry is a
// number with no device.
//
// Elsewhere, without it: the system's serial devices, numbered the first time they are looked
// at (at start-up) in the order of their names, and kept that way for the whole run by a
// PortNumbering: refreshPortSlots() looks again, gives a device that has appeared since the
// lowest free number and marks one that has gone as absent, without moving anyone else.
// Linux lists the entries of /sys/class/tty that have a "device" link (a port backed by
// hardware or a driver: ttyS*, ttyUSB*, ttyACM*, ...; not the virtual consoles or ptys) except
// the legacy ports the kernel knows of but found no UART behind, each as /dev/<name>, with the
// adapter's USB product name as its description where it has one. macOS lists /dev/cu.*.
// Other systems list none and need KORVANE_PORTS.
//
// A number with nothing behind it maps to empty text and never opens.
// Thread: any; the numbering is shared by every thread of the program and guarded.
inline constexpr int kPortCount = 10;

struct PortSlot {
    std::string device;       // empty: the number has no device
    std::string description;  // the adapter's name as the system gives it; often empty
    bool present = false;     // the device was there when last looked at
};

// True where a device can come and go during a run and the menu follows it (not on Windows,
// where a number is a name the system may or may not answer to).
bool portsComeAndGo();

// The ten ports as last looked at, index 0 for port 1.
std::vector<PortSlot> portSlots();
// Looks at the system's devices again (see above), then as portSlots().
std::vector<PortSlot> refreshPortSlots();

std::string portDevice(int port);

// The ten devices, index 0 for port 1.
std::vector<std::string> portDevices();

// What the menu shows beside "Com n": the device and, where there is one, the adapter's
// description, two blanks apart ("/dev/ttyUSB0  FT232R USB UART"). On Windows, where COMn
// says the rest, the adapter's name alone ("USB Serial Port"), or nothing. Empty for a number
// with no device.
std::string portDetail(const PortSlot& slot);
