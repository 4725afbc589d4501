#pragma once

#include "port/SerialLink.h"

#ifndef _WIN32
#include <signal.h>
#endif

// Catches Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal or the session going away); in a
// Windows console Ctrl-C and Ctrl-Break, through the console's control handler. Called first
// thing in main, so that a stop that comes while the program starts is never the system's
// default action (which under Wine can end the program with status 0 and no word): it is
// recorded, and the transfer, once its port is open, ends at once as stopped. A second stop
// ends the program at once, with a non-zero status.
void catchStops();

// Ctrl-C and the others stop the transfer on `link` at its next step, and at once when one
// came before (catchStops() is called here too, if main has not). The handler does nothing
// but SerialLink::requestCancel(), an atomic store; after it the next such signal gets the
// system's default action again (Windows: the program ends with STATUS_CONTROL_C_EXIT).
//
// POSIX: the handler is installed without SA_RESTART, so a stop that arrives while the
// program waits in a system call that can wait without end (opening a FIFO with no reader,
// writing to a full pipe) interrupts that call: it fails, the transfer reports it, and the
// caller learns from stopSignal() that the failure was the stop. A closed output pipe no
// longer ends the program (SIGPIPE ignored), nor does a file-size limit (SIGXFSZ ignored:
// the write fails instead, and the transfer reports it as every write error).
void stopOnSignals(SerialLink& link);

// The signal that asked for the stop (SIGINT, SIGTERM, SIGHUP; SIGBREAK for Ctrl-Break),
// or 0.
int stopSignal();

// Keeps the stop signals away from the calling thread while it lives, so that a thread
// started meanwhile (which inherits the mask) never takes one: they go to the thread that
// runs the transfer, where they interrupt its waits. Nothing on Windows.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
#ifndef _WIN32
    sigset_t m_before;  // the thread's mask before
#endif
};
