#pragma once

#include "sim/AnswerFaults.h"
#include "sim/ControllerOptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

struct SimOptions {
    std::string stateDir;  // empty: a temporary folder, removed at exit
    std::uint64_t seed = 1;
    std::optional<std::size_t> mixLogBytes;
    std::string linkPath;
    bool fast = false;
    std::uint64_t answerDelayMs = 0;     // think time before each answer
    std::uint64_t busyAfterReplyMs = 0;  // commands this soon after an answer are ignored
    std::optional<std::int64_t> dripMs;  // one byte every this many ms
    AnswerFaults answerFaults;           // what goes out with the answers beyond them
    std::optional<std::uint64_t> hangUpAfterBytes;
    std::string traceFile;
    std::string reportFile;
    bool help = false;
    ControllerOptions controller;
};

struct ParsedOptions {
    std::optional<SimOptions> options;
    std::string error;  // set when options is empty
};

// Arguments without the program name. Accepts "--flag value" and "--flag=value".
ParsedOptions parseSimOptions(const std::vector<std::string>& args);

std::string simUsage();
std::string simHelp();

}  // namespace korvane::sim
