#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::sim {

// Sample content for a state folder that lacks a file. Recipe shapes depend on
// the recipe number alone, so controllers started with different seeds accept
// the same parameter numbers while holding different values.

inline constexpr std::size_t kDefaultMixLogLines = 60;

// Plausible settings text for memory section n (1..9), lines ended CR LF.
std::string sampleSection(int n);

// Number of values recipe r (1..199) holds: 0 for recipe 7, 50 for recipe 120,
// mostly 10 to 30 otherwise.
int sampleRecipeLength(int r);

std::vector<std::vector<std::string>> sampleRecipes(std::uint64_t seed);

// Batch lines, no column heading. With targetBytes set, as many lines as keep the
// LF-ended file within that size; otherwise kDefaultMixLogLines batches.
std::vector<std::string> sampleMixLog(std::uint64_t seed, std::size_t targetBytes);
std::vector<std::string> sampleMixLog(std::uint64_t seed);
// The `count` batch lines of the sample log that follow its first `from` ones: a log made by
// sampleMixLog(seed, ...) and extended with these reads as one log.
std::vector<std::string> moreSampleMixLog(std::uint64_t seed, std::size_t from, std::size_t count);

}  // namespace korvane::sim
