/*
 * Breaks a simulated controller answer into parts, each paired with the value of the fault that
 * made it (0 for the answer's own bytes). A split fault cuts before the section's "[" line, a
 * stray fault puts a byte into the middle of the data, and other faults append bytes after.
 */
#include "sim/AnswerFaults.h"

namespace korvane::sim {

namespace {

// Where the line "[" starts (at the answer's start or after a line end), or npos.
std::size_t dataStart(const std::string& answer) {
    // In "A\r\n[\r..." the "[" at 3 qualifies; a "[" that is the last byte, or not followed by CR,
    // does not.
    for (std::size_t at = answer.find('['); at != std::string::npos;
         at = answer.find('[', at + 1)) {
        const bool lineStart = at == 0 || answer[at - 1] == '\r' || answer[at - 1] == '\n';
        const bool lineEnd = at + 1 < answer.size() && answer[at + 1] == '\r';
        if (lineStart && lineEnd)
            return at;
    }
    return std::string::npos;
}

}  // namespace

std::vector<AnswerPart> shapeAnswer(const std::string& answer, const AnswerFaults& faults) {
    std::vector<AnswerPart> parts;
    const std::size_t start = dataStart(answer);
    const std::size_t split = faults.splitSections ? start : std::string::npos;
    // A "[" at position 0 has nothing before it, so the answer stays whole.
    if (split != std::string::npos && split > 0) {
        parts.push_back({0, answer.substr(0, split)});
        parts.push_back({*faults.splitSections, answer.substr(split)});
    } else {
        parts.push_back({0, answer});
    }
    // The stray goes into the middle of the section's data, after the "[" line.
    if (faults.strayInSection && start != std::string::npos) {
        std::string& last = parts.back().bytes;
        // The "[" position inside the last part, plus 2 to skip "[" and its CR. E.g. unsplit
        // "H\r[\rABCD": dataFrom 4, middle 6, leaving "H\r[\rAB" and a stray part ending "CD".
        const std::size_t dataFrom = last.size() - (answer.size() - start) + 2;
        const std::size_t middle = dataFrom + (last.size() - dataFrom) / 2;
        if (middle > dataFrom && middle < last.size()) {
            std::string rest = "\x7f" + last.substr(middle);
            last.resize(middle);
            parts.push_back({*faults.strayInSection, std::move(rest)});
        }
    }
    // Each fault that is set appends one part in this fixed order; doubleAnswers repeats the whole
    // answer unshaped.
    const auto add = [&parts](const std::optional<std::int64_t>& gap, std::string bytes) {
        if (gap)
            parts.push_back({*gap, std::move(bytes)});
    };
    add(faults.strayCr, "\r");
    add(faults.strayLf, "\n");
    add(faults.junkAfter, "JUNK\r\n");
    add(faults.lateNotReady, "?10\r");
    add(faults.doubleAnswers, answer);
    return parts;
}

}  // namespace korvane::sim
