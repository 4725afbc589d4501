#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvane::sim {

inline constexpr int kSectionCount = 9;
inline constexpr int kRecipeCount = 199;
inline constexpr int kMaxParameters = 50;

// Everything the controller remembers. Sections are raw bytes (the controller
// never interprets them); recipe values and mix log lines are text.
struct ControllerState {
    // sections[n - 1] is memory section n.
    std::array<std::string, kSectionCount> sections;
    // recipes[r - 1] holds the values of recipe r, parameter p at index p - 1.
    std::vector<std::vector<std::string>> recipes =
        std::vector<std::vector<std::string>>(kRecipeCount);
    // Lines without their line end.
    std::vector<std::string> mixLog;
};

}  // namespace korvane::sim
