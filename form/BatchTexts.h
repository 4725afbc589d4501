/*
 * Builds the batch window's own texts from plain strings and counts, as inline functions and
 * constants that keep no state, so every view shows the same wording.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every text the batch window shows of its own, for every view (UTF-8).
namespace batchtexts {

inline std::string windowTitle(const std::string& file) {
    return "Batches - " + file;
}
inline std::string reading(const std::string& file) {
    // Ends in a single ellipsis character, U+2026.
    return "Reading " + file + "\u2026";
}
inline std::string readFailed(const std::string& file, const std::string& why) {
    return file + " could not be read: " + why;
}
// Where an unparsed line stands; block 0 is the text before the first header.
inline std::string linePlace(std::uint64_t block, std::uint64_t line) {
    if (block == 0)
        return "before the first block, line " + std::to_string(line);
    return "block " + std::to_string(block) + " line " + std::to_string(line);
}
// How many places of unparsed lines the counts name; the rest are counted.
inline constexpr std::size_t kPlacesShown = 5;
inline std::string counts(std::uint64_t blocks, std::uint64_t lines, std::uint64_t batches,
                          std::uint64_t repeats, std::uint64_t unparsed,
                          const std::vector<std::string>& places) {
    std::string text = std::to_string(blocks) + " blocks, " + std::to_string(lines) + " lines, " +
                       std::to_string(batches) + " batches, " + std::to_string(repeats) +
                       " repeats dropped, " + std::to_string(unparsed) + " unparsed lines";
    // With no places, the text ends at the count of unparsed lines.
    if (places.empty())
        return text;
    text += ": ";
    // Example: five places out of 12 unparsed lines give ": p1, p2, p3, p4, p5 and 7 more"; the
    // tail appears only when unparsed exceeds the number of places listed.
    for (std::size_t i = 0; i < places.size(); ++i)
        text += (i == 0 ? "" : ", ") + places[i];
    if (unparsed > places.size())
        text += " and " + std::to_string(unparsed - places.size()) + " more";
    return text;
}
inline std::string shown(std::size_t inFilter, std::uint64_t batches) {
    // inFilter is the number of batches that pass the filter, and batches the number in the file.
    return "Showing " + std::to_string(inFilter) + " of " + std::to_string(batches) + " batches";
}

// The filter's boxes, and what is wrong with them.
inline constexpr char kFrom[] = "From:";
inline constexpr char kTo[] = "To:";
inline constexpr char kRecipe[] = "Recipe:";
inline constexpr char kApply[] = "Apply";
inline constexpr char kDateForm[] = "YYYY-MM-DD";
// Each error text names its box and says that an empty box is also accepted.
inline constexpr char kBadFrom[] = "From: enter a date as YYYY-MM-DD, or nothing";
inline constexpr char kBadTo[] = "To: enter a date as YYYY-MM-DD, or nothing";
inline constexpr char kBadRecipe[] = "Recipe: enter a recipe number, or nothing";

inline constexpr char kChartColumns[] = "Chart:";
inline constexpr char kExport[] = "Export CSV\u2026";
inline constexpr char kExportFilterText[] = "(*.csv)";
inline constexpr char kExportFilterPattern[] = "*.csv";
inline constexpr char kNothingToExport[] = "The file has not been read.";
inline std::string exported(std::size_t rows, const std::string& file) {
    // rows counts the batches written.
    return std::to_string(rows) + " batches written to " + file;
}
inline std::string exportFailed(const std::string& file, const std::string& why) {
    return file + " could not be written: " + why;
}

}  // namespace batchtexts
