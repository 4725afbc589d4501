#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A controller's recipes for the scripted line: answers "#R r p" with the value of parameter
// p and "?12" past the last one, and records "#R r p v" writes, answering "00".
struct RecipeController {
    std::vector<std::vector<std::string>> recipes;  // recipes[r - 1]
    // The read-parameter command answered otherwise (e.g. "?10\r", or "" for silence).
    std::optional<std::pair<int, int>> failRead;
    std::string failReply = "?10\r";
    // The write command (whole line, without CR) answered `refusal` instead of "00".
    std::string refuseWrite;
    std::string refusal = "?10\r";
    std::string writeTaken = "00\r";
    std::vector<std::string> writes;
    std::vector<std::pair<int, int>> reads;

    // "#R r p" (two blanks) reads; "#R r p v" (a third blank) writes, whatever r and v hold.
    std::string operator()(const std::string& line) {
        if (line.rfind("#R ", 0) != 0)
            return {};
        if (std::count(line.begin(), line.end(), ' ') > 2) {
            writes.push_back(line);
            return line == refuseWrite ? refusal : writeTaken;
        }
        int r = 0;
        int p = 0;
        if (std::sscanf(line.c_str(), "#R %d %d", &r, &p) != 2)
            return {};
        return read(r, p);
    }

private:
    std::string read(int r, int p) {
        reads.emplace_back(r, p);
        if (failRead && *failRead == std::make_pair(r, p))
            return failReply;
        if (r < 1 || r > static_cast<int>(recipes.size()))
            return "?12\r";
        const auto& values = recipes[static_cast<std::size_t>(r - 1)];
        if (p > static_cast<int>(values.size()))
            return "?12\r";
        return values[static_cast<std::size_t>(p - 1)] + "\r";
    }
};
