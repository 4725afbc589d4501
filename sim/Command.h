#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::sim {

struct ReadSection {
    int section;
};
struct WriteSection {
    int section;
};
struct ReadParameter {
    int recipe;
    int parameter;
};
struct WriteParameter {
    int recipe;
    int parameter;
    std::string value;
};
struct MixLogProbe {};
struct MixLogRequest {};

using Command = std::variant<ReadSection, WriteSection, ReadParameter, WriteParameter, MixLogProbe,
                             MixLogRequest>;

// One command line without its CR. Anything that is not exactly a known
// command gives nothing: the controller ignores what it does not understand.
std::optional<Command> parseCommand(std::string_view line);

}  // namespace korvane::sim
