// A program whose main thread never ends on its own: it asks for an end within a bound, then
// blocks, as a port's close that waits without end blocks. Given the bound in milliseconds and
// the status; ExitBoundEnds.cmake runs it.
#include "cli/ExitBound.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 100;
    std::fputs("the transfer's last line\n", stdout);
    std::fflush(stdout);
    endWithin(std::chrono::milliseconds(std::atoi(argv[1])), std::atoi(argv[2]));
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
    return 101;
}
