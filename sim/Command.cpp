#include "sim/Command.h"

#include "sim/ControllerState.h"

namespace korvane::sim {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal without sign or leading zero, within lo..hi; consumes it from text.
std::optional<int> takeNumber(std::string_view& text, int lo, int hi) {
    std::size_t length = 0;
    while (length < text.size() && isDigit(text[length])) {
        ++length;
    }
    // At most three digits, so "0200" and "1000" fail before any range check, and "07" fails on
    // its leading zero.
    if (length == 0 || length > 3 || text[0] == '0') {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(length);
    if (value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

std::optional<Command> parseParameter(std::string_view rest) {
    const auto recipe = takeNumber(rest, 1, kRecipeCount);
    if (!recipe || rest.empty() || rest.front() != ' ') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    const auto parameter = takeNumber(rest, 1, kMaxParameters);
    if (!parameter) {
        return std::nullopt;
    }
    if (rest.empty()) {
        return ReadParameter{*recipe, *parameter};
    }
    if (rest.front() != ' ') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    // recipes.tsv separates values by TAB, so such a value could not be kept.
    if (rest.find('\t') != std::string_view::npos) {
        return std::nullopt;
    }
    // The value is everything after the second space, so it may be empty or hold spaces: "#R 5 3 "
    // writes an empty value.
    return WriteParameter{*recipe, *parameter, std::string(rest)};
}

}  // namespace

std::optional<Command> parseCommand(std::string_view line) {
    if (line == "*3") {
        return MixLogProbe{};
    }
    if (line == "*4") {
        return MixLogRequest{};
    }
    if (line.size() == 3 && line[0] == '#' && line[1] >= '1' && line[1] <= '9') {
        const int section = line[1] - '0';
        if (line[2] == 'R') {
            return ReadSection{section};
        }
        if (line[2] == 'W') {
            return WriteSection{section};
        }
        return std::nullopt;
    }
    if (line.substr(0, 3) == "#R ") {
        return parseParameter(line.substr(3));
    }
    return std::nullopt;
}

}  // namespace korvane::sim
