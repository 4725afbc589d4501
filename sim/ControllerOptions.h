#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane::sim {

// Ways the controller can misbehave on purpose, for tests and training.
struct ControllerOptions {
    // "?10" to every section and parameter command; the mix log still works.
    bool notReady = false;
    // Nothing is ever sent; commands are still carried out.
    bool silent = false;
    // "?10" instead of "!" after a section write, keeping the old content.
    bool refuseSectionWrites = false;
    // "!" after a section write, as if it had been taken, yet the old content stays.
    bool dropSectionWrites = false;
    // Section N (1 to 9) is sent with one byte changed; its memory stays as it is.
    std::optional<int> corruptSection;
    // The K-th parameter write (counting from 1) and every later one is refused.
    std::optional<std::uint64_t> refuseParamWritesFrom;
    // Nothing is sent after the first K bytes in all.
    std::optional<std::uint64_t> silentAfter;
    // The last line of every reply goes out without its line end.
    bool noCr = false;
    // Every answer is replaced by this byte, sent without end: CR (a flood of empty lines)
    // or a letter (a line that never ends). Only a power cycle stops it.
    std::optional<char> endlessAnswer;
    // A section write longer than this is dropped unanswered.
    std::size_t maxSectionBytes = 4 * 1024 * 1024;
    // The plant at work between downloads: after each mix log it sends, the controller adds
    // this many batches to its log (the sample log's next ones, from sampleSeed), up to
    // kMaxMixLogLines in all.
    std::size_t growLog = 0;
    std::uint64_t sampleSeed = 1;
    static constexpr std::size_t kMaxMixLogLines = 500000;
};

}  // namespace korvane::sim
