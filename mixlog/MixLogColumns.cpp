/*
 * Keeps the column header line as one constant and cuts the 24 column names out of it on first
 * use. It also sorts columns by their MixLogColumn index into measured quantities and the rest.
 */
#include "mixlog/MixLogColumns.h"

namespace {

constexpr std::string_view kHeader =
    "Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), Dry %, Final %, "
    "w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), Dry-mix (s), Wet-1 (s), Wet-2 (s), "
    "Total (s), Alarms-1, Alarms-2, I/P-1, I/P-2, I/P-3, Time, Date";

// The names cut out of the header line once, so that the two can never disagree.
std::array<std::string_view, kMixLogColumns> namesFromHeader() {
    std::array<std::string_view, kMixLogColumns> names{};
    std::string_view rest = kHeader;
    for (std::size_t i = 0; i < kMixLogColumns; ++i) {
        // Each name ends at the next comma and blank. The last has none, so find gives npos and
        // substr takes the rest: "Time, Date" yields "Time", then "Date", leaving rest empty.
        const std::size_t comma = rest.find(", ");
        names[i] = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
    return names;
}

}  // namespace

const std::array<std::string_view, kMixLogColumns>& mixLogColumnNames() {
    // Built once, on the first call; the views point into the literal behind kHeader, which lives
    // for the whole program.
    static const std::array<std::string_view, kMixLogColumns> names = namesFromHeader();
    return names;
}

std::string_view mixLogColumnHeader() {
    return kHeader;
}

bool mixLogColumnIsMeasure(std::size_t column) {
    switch (column) {
        case MixLogColumn::BatchKg:
        case MixLogColumn::Target:
        case MixLogColumn::Actual:
        case MixLogColumn::DryPercent:
        case MixLogColumn::FinalPercent:
        case MixLogColumn::WaterCement:
        case MixLogColumn::Trim:
        case MixLogColumn::Error:
        case MixLogColumn::Hand:
        case MixLogColumn::SecondShot:
        case MixLogColumn::DryMix:
        case MixLogColumn::Wet1:
        case MixLogColumn::Wet2:
        case MixLogColumn::Total:
            return true;
        // Any other index, one of 24 or above included, is not a measure.
        default:
            return false;
    }
}
