#pragma once

#ifdef _WIN32

#include <map>
#include <string>

// The names Windows gives the serial adapters it knows (Device Manager's "Ports (COM & LPT)"),
// by port number: 3 -> "USB Serial Port" for the device that answers to COM3. The " (COM3)"
// that Windows puts at the end of a name is left out: the menu says the number already.
// Read from SetupAPI each time it is called (a few milliseconds); a port without a device
// known to Windows (a virtual one, Wine's mapped ports) has no entry.
// Text: the system's 8-bit code page, as every other text of the link.
// Thread: any.
std::map<int, std::string> windowsPortNames();

#endif
