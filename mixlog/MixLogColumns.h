#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The mix log file as the download writes it: blocks, each opened by six header lines (a
// rule, the title, the rule again, the time stamp, an empty line, the column header) and
// followed by the controller's lines, one batch a line, its 24 fields separated by commas.

inline constexpr std::size_t kMixLogColumns = 24;

// The place of each field in a batch line, in the column header's order.
struct MixLogColumn {
    static constexpr std::size_t RecipeNo = 0;
    static constexpr std::size_t BatchNo = 1;
    static constexpr std::size_t BatchKg = 2;
    static constexpr std::size_t Target = 3;
    static constexpr std::size_t WaterMode = 4;
    static constexpr std::size_t Actual = 5;
    static constexpr std::size_t DryPercent = 6;
    static constexpr std::size_t FinalPercent = 7;
    static constexpr std::size_t WaterCement = 8;
    static constexpr std::size_t Trim = 9;
    static constexpr std::size_t Error = 10;
    static constexpr std::size_t Hand = 11;
    static constexpr std::size_t SecondShot = 12;
    static constexpr std::size_t DryMix = 13;
    static constexpr std::size_t Wet1 = 14;
    static constexpr std::size_t Wet2 = 15;
    static constexpr std::size_t Total = 16;
    static constexpr std::size_t Alarms1 = 17;
    static constexpr std::size_t Alarms2 = 18;
    static constexpr std::size_t Input1 = 19;
    static constexpr std::size_t Input2 = 20;
    static constexpr std::size_t Input3 = 21;
    static constexpr std::size_t Time = 22;
    static constexpr std::size_t Date = 23;
};

// The 24 column names exactly as the column header spells them ("Recipe No.", ... "Date").
const std::array<std::string_view, kMixLogColumns>& mixLogColumnNames();

// Whether a column holds a measured quantity worth a chart (sizes, litres, percentages, the
// water/cement ratio, mix times). Numbers that only name something (recipe, batch), the mode,
// the alarm and input flags, the time and the date are not.
bool mixLogColumnIsMeasure(std::size_t column);

// The header lines the download writes, without their line ends.
inline constexpr std::string_view kMixLogRule =
    "#=========================================================#";
inline constexpr std::string_view kMixLogTitlePrefix = "   Korvane Utility: ";
inline constexpr std::string_view kMixLogCreatedPrefix = "Mix Log created: ";
// The whole column header line: the names, each but the last followed by a comma and a blank.
std::string_view mixLogColumnHeader();
