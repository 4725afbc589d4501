#pragma once

#include "mixlog/BatchTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Which batches to show or export. A date bound takes only batches with a time (a batch
// without one cannot be placed in a range); the recipe compares the Recipe No. field as a
// number.
struct BatchFilter {
    std::optional<std::chrono::year_month_day> from;  // first day, inclusive
    std::optional<std::chrono::year_month_day> to;    // last day, inclusive
    std::optional<std::uint32_t> recipe;

    bool accepts(const MixLogBatch& batch) const;
};

// The indices of the batches the filter accepts, in the table's order.
std::vector<std::size_t> filteredBatches(const BatchTable& table, const BatchFilter& filter);

// A field as a number: an optional sign, digits, an optional point and digits ("-1.5",
// "12", "0.45"). Anything else (empty, "AUTO", "0A", "1e3") has none.
std::optional<double> mixLogNumber(std::string_view field);
inline std::optional<double> batchNumber(const MixLogBatch& batch, std::size_t column) {
    return mixLogNumber(batch.field(column));
}

// A date typed as YYYY-MM-DD (a date that exists), else empty.
std::optional<std::chrono::year_month_day> parseIsoDate(std::string_view text);
