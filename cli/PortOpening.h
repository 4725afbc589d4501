#pragma once

#include "cli/CliOptions.h"
#include "port/SerialLink.h"

#include <string>

// The device a command talks to: --device as given (a serial device, or a network port
// "tcp://HOST:PORT" or "rfc2217://HOST:PORT"), --port through the same numbering as the
// window (KORVANE_PORTS included), else the network port or the port stored in the window's
// config.ini, which is only read here.
struct DeviceChoice {
    std::string device;
    int port = 0;       // the port number it was chosen by; 0 for --device
    std::string error;  // why there is none
};
DeviceChoice chooseDevice(const CliOptions& options);

// Opens the device at 9600,N,8,1 and empties both buffers, as the window does when it opens
// its port. False, with the system's reason and its kind, when the device cannot be opened.
bool openDevice(SerialLink& link, const std::string& device, std::string* error,
                PortOpenFailure* failure = nullptr);

// What korvane says when the chosen device does not open: for a port held by another program
// or one the user may not open, the window's own words ("Com 2 is in use by another
// program"; a device given by --device is named by its path); otherwise "cannot open", the
// device and the system's reason; for a network port, the link's own message ("cannot
// connect to HOST:PORT - connection refused").
std::string openFailureMessage(const DeviceChoice& choice, PortOpenFailure failure,
                               const std::string& systemError);
