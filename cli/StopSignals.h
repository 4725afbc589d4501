#pragma once

#include "SerialLink.h"

// Ctrl-C (SIGINT) and SIGTERM stop the transfer on `link` at its next step. The handler does
// nothing but SerialLink::requestCancel(), an atomic store, and then gives the signal back
// its default action, so a second Ctrl-C ends the program at once. A closed output pipe no
// longer ends the program either.
void stopOnSignals(SerialLink& link);

// The signal that asked for the stop, or 0.
int stopSignal();
