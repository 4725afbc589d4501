#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// Bytes a controller sends with its answers beyond the answer itself, on purpose, for tests
// and training: what a PC must not take for the answer to its next command. Times are
// nanoseconds, counted from the moment the part before has left the line.
struct AnswerFaults {
    std::optional<std::int64_t> strayCr;        // one CR after each answer
    std::optional<std::int64_t> strayLf;        // one LF after each answer
    std::optional<std::int64_t> junkAfter;      // the line "JUNK" (CR LF) after each answer
    std::optional<std::int64_t> doubleAnswers;  // each answer once more
    std::optional<std::int64_t> lateNotReady;   // a line "?10" after each answer
    std::optional<std::int64_t> splitSections;  // a pause before a section answer's "[" line
    // A pause in the middle of a section answer's data, then one stray byte (0x7F) before the
    // rest: a glitch on the line inside a long answer.
    std::optional<std::int64_t> strayInSection;
};

// One part of an answer as it goes out: `gapNs` after the part before it has been sent.
struct AnswerPart {
    std::int64_t gapNs = 0;
    std::string bytes;
};

// The parts an answer goes out in: the answer (split before its "[" line when sections are
// split, and in the middle of its data, with a stray byte, when that is asked), then whatever
// the faults add after it, in the order of AnswerFaults.
std::vector<AnswerPart> shapeAnswer(const std::string& answer, const AnswerFaults& faults);

}  // namespace korvane::sim
