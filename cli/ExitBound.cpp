#include "cli/ExitBound.h"

#include "cli/StopSignals.h"

#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Straight to the system: the thread that is stuck may hold the C library's stream locks.
void note(const std::string& text) {
#ifdef _WIN32
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                &written, nullptr);
#else
    const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
#endif
}

[[noreturn]] void endNow(int status) {
#ifdef _WIN32
    // Not ExitProcess: it runs the libraries' detach code, which may be what waits.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
#endif
    std::_Exit(status);
}

}  // namespace

void endWithin(std::chrono::milliseconds bound, int status) {
    const StopSignalsBlocked blocked;
    std::thread([bound, status] {
        std::this_thread::sleep_for(bound);
        note("korvane: the transfer had ended, yet the program had not ended " +
             std::to_string(bound.count()) + " ms later (closing the port); ending it\n");
        endNow(status);
    }).detach();
}
