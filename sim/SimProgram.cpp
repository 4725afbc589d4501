/*
 * Runs one simulator session from parsed options. It makes or reuses a state folder, loads the
 * controller state from it, opens a pseudo-terminal and, if asked, links a path to the terminal's
 * slave side. It then serves through a SimLoop built on the master side, the controller, the trace
 * and the counters. A setup failure prints one line and returns 1, and a finished loop returns 0.
 * Cleanup is left to destructors, so the link, declared after the temporary folder's ScopedPath,
 * is removed first.
 */
#include "sim/SimProgram.h"

#include "sim/ByteTrace.h"
#include "sim/Controller.h"
#include "sim/LineCounters.h"
#include "sim/MonotonicClock.h"
#include "sim/PseudoTerminal.h"
#include "sim/ScopedPath.h"
#include "sim/SimLoop.h"
#include "sim/SimOptions.h"
#include "sim/StateFolder.h"
#include "sim/StopSignals.h"

#include <unistd.h>
#include <cstdio>
#include <optional>
#include <system_error>

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {

// Default pace when neither a drip interval nor fast is given; 960 bytes a second is about 1.04 ms
// a byte.
constexpr std::int64_t kLineBytesPerSecond = 960;  // 9600 baud, 10 bits a byte

int fail(const std::string& message) {
    std::fprintf(stderr, "korvane-sim: %s\n", message.c_str());
    return 1;
}

}  // namespace

int runSim(const SimOptions& options) {
    const std::int64_t startNs = monotonicNs();
    // Before anything is made on disk, so a stop signal from now on is held
    // until the loop and everything made is still removed.
    StopSignals::install();

    // Only a temporary folder gets a ScopedPath, so a folder named in the options stays on disk.
    std::optional<ScopedPath> tempState;
    fs::path stateDir = options.stateDir;
    if (stateDir.empty()) {
        stateDir = ScopedPath::makeTempFolder();
        if (stateDir.empty()) {
            return fail("cannot make a temporary state folder");
        }
        tempState.emplace(stateDir);
    }

    StateFolder folder(stateDir);
    std::string error;
    auto state = folder.loadOrCreate({options.seed, options.mixLogBytes}, &error);
    if (!state) {
        return fail(error);
    }

    auto pty = PseudoTerminal::open(&error);
    if (!pty) {
        return fail(error);
    }

    std::optional<ScopedPath> link;
    if (!options.linkPath.empty()) {
        std::error_code ec;
        const fs::path linkPath = options.linkPath;
        // A link left by a run that was killed is replaced; anything else is not ours.
        if (fs::is_symlink(fs::symlink_status(linkPath, ec))) {
            fs::remove(linkPath, ec);
        }
        fs::create_symlink(pty->slavePath(), linkPath, ec);
        if (ec) {
            return fail("cannot link " + options.linkPath + ": " + ec.message());
        }
        link.emplace(linkPath);
    }

    ByteTrace trace;
    if (!options.traceFile.empty() && !trace.open(options.traceFile)) {
        return fail("cannot write " + options.traceFile);
    }
    LineCounters counters(options.reportFile);
    counters.writeReport();

    // The slave path goes alone on stdout and is flushed at once, so whoever started the simulator
    // can read it as the first line; notes go to stderr.
    std::printf("%s\n", pty->slavePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "korvane-sim: serving %s, state in %s\n", pty->slavePath().c_str(),
                 stateDir.c_str());

    ControllerOptions controllerOptions = options.controller;
    controllerOptions.sampleSeed = options.seed;
    Controller controller(folder, std::move(*state), controllerOptions);
    SimLoop::Slowness slowness;
    slowness.answerDelayNs = static_cast<std::int64_t>(options.answerDelayMs) * 1'000'000;
    slowness.busyAfterReplyNs = static_cast<std::int64_t>(options.busyAfterReplyMs) * 1'000'000;
    slowness.faults = options.answerFaults;
    // A drip interval wins over fast, and fast wins over the line rate; a drip of 5 ms becomes
    // BytePacer(1, 5,000,000), one byte each 5,000,000 ns.
    const BytePacer pacer = options.dripMs ? BytePacer(1, *options.dripMs * 1'000'000)
                            : options.fast ? BytePacer(0)
                                           : BytePacer(kLineBytesPerSecond);
    SimLoop loop({pty->masterFd(), controller, trace, counters, [&pty] { pty->hangUp(1000); }},
                 pacer, startNs, slowness);
    if (options.hangUpAfterBytes) {
        loop.hangUpAfterBytes(*options.hangUpAfterBytes);
    }
    loop.run();
    // Reported only when no stop signal was requested.
    if (options.hangUpAfterBytes && !StopSignals::requested()) {
        std::fprintf(stderr, "korvane-sim: hung up after %llu bytes\n",
                     static_cast<unsigned long long>(counters.sentTotal()));
    }

    std::fprintf(stderr, "korvane-sim: lost %llu bytes in all\n",
                 static_cast<unsigned long long>(counters.lostTotal()));
    return 0;
}

}  // namespace korvane::sim
