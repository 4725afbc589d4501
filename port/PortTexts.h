#pragma once

#include "port/SerialLink.h"

#include <string>

// What the user is told when a port does not open: the window's status line and korvane's
// error say the same. `name` is how the port is known there: "Com n" for a numbered port
// (comName), the device's path for one given as a path.
std::string comName(int port);

// "Com 3 is in use by another program", "Com 3 could not be opened - permission denied (add
// your user to the 'dialout' group, then log in again)" on Linux, or plainly "Com 3 could not
// be opened" when the system's reason is nothing the user can act on.
std::string portOpenFailedText(const std::string& name, PortOpenFailure failure);
