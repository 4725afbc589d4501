#pragma once

#include "CliOptions.h"
#include "SerialLink.h"

#include <string>

// The device a command talks to: --device as given, --port through the same numbering as
// the window (KORVANE_PORTS included), else the port stored in the window's config.ini,
// which is only read here.
struct DeviceChoice {
    std::string device;
    std::string error;  // why there is none
};
DeviceChoice chooseDevice(const CliOptions& options);

// Opens the device at 9600,N,8,1 and empties both buffers, as the window does when it opens
// its port. False, with the reason, when the device cannot be opened.
bool openDevice(SerialLink& link, const std::string& device, std::string* error);
