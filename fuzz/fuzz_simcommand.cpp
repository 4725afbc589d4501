// The simulator's command parser: whatever it accepts, written back, is the line it read
// (it knows one spelling of each command and nothing else).
#include "sim/Command.h"
#include "sim/ControllerState.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

using namespace korvane::sim;

namespace {

// Merges the lambdas below into one visitor, so std::visit calls the one that matches the
// command's alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide that lets Overloaded{...} be built from lambdas without naming their types.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Writes a parsed command back in its one spelling; e.g. ReadParameter with recipe 3 and parameter
// 12 gives "#R 3 12", with no line end.
std::string spelled(const Command& command) {
    return std::visit(
        Overloaded{
            [](const ReadSection& c) { return "#" + std::to_string(c.section) + "R"; },
            [](const WriteSection& c) { return "#" + std::to_string(c.section) + "W"; },
            [](const ReadParameter& c) {
                // A parsed parameter command outside 1..kRecipeCount or 1..kMaxParameters aborts,
                // so the parser must never accept out-of-range numbers.
                if (c.recipe < 1 || c.recipe > kRecipeCount || c.parameter < 1 ||
                    c.parameter > kMaxParameters)
                    std::abort();
                return "#R " + std::to_string(c.recipe) + " " + std::to_string(c.parameter);
            },
            [](const WriteParameter& c) {
                // A written value holding a TAB aborts too.
                if (c.recipe < 1 || c.recipe > kRecipeCount || c.parameter < 1 ||
                    c.parameter > kMaxParameters || c.value.find('\t') != std::string::npos)
                    std::abort();
                return "#R " + std::to_string(c.recipe) + " " + std::to_string(c.parameter) + " " +
                       c.value;
            },
            [](const MixLogProbe&) { return std::string("*3"); },
            [](const MixLogRequest&) { return std::string("*4"); },
        },
        command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // Only accepted lines are checked: a line that parses must equal its respelling exactly, so a
    // leading zero, an extra blank or a '+' that the parser let through shows up as a mismatch.
    if (const auto command = parseCommand(line); command && spelled(*command) != line)
        std::abort();
    return 0;
}
