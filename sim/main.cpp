/*
 * Parses the arguments after the program name, then either prints the error with the usage and
 * exits 2, prints help and exits 0, or returns runSim's code.
 */
#include "sim/SimOptions.h"
#include "sim/SimProgram.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace korvane::sim;
    const ParsedOptions parsed = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "korvane-sim: %s\n%s", parsed.error.c_str(), simUsage().c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(simHelp().c_str(), stdout);
        return 0;
    }
    return runSim(*parsed.options);
}
