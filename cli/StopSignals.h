#pragma once

#include "SerialLink.h"

// Ctrl-C (SIGINT) and SIGTERM stop the transfer on `link` at its next step; in a Windows
// console Ctrl-C and Ctrl-Break do, through the console's control handler. The handler does
// nothing but SerialLink::requestCancel(), an atomic store; after it the next Ctrl-C gets
// the system's default action again, so a second one ends the program at once. A closed
// output pipe no longer ends the program either (POSIX).
void stopOnSignals(SerialLink& link);

// The signal that asked for the stop (SIGINT, SIGTERM; SIGBREAK for Ctrl-Break), or 0.
int stopSignal();
