/*
 * Decides which mix log batches pass a filter of day range and recipe, and parses the numbers and
 * typed dates that filter relies on. filteredBatches runs accepts over every batch and keeps the
 * indices in order. Fields are read by mixLogNumber, a strict hand-written decimal parser that
 * accepts no exponent, hex or spaces. parseIsoDate checks the shape of YYYY-MM-DD and that the
 * date exists.
 */
#include "mixlog/BatchFilter.h"

namespace {

// Empty text is rejected, so a missing year, month or day part fails.
bool digitsOnly(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

bool BatchFilter::accepts(const MixLogBatch& batch) const {
    if (from || to) {
        if (!batch.time())
            return false;
        // The time is floored to whole days, so any moment of a day compares equal to that day as
        // a bound.
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(*batch.time())};
        if ((from && day < *from) || (to && day > *to))
            return false;
    }
    if (recipe) {
        // The comparison is numeric, so 7, 07 and 7.0 all match recipe 7. A field with no number,
        // such as AUTO, never matches.
        const std::optional<double> number = batchNumber(batch, MixLogColumn::RecipeNo);
        if (!number || *number != static_cast<double>(*recipe))
            return false;
    }
    return true;
}

std::vector<std::size_t> filteredBatches(const BatchTable& table, const BatchFilter& filter) {
    std::vector<std::size_t> rows;
    const std::vector<MixLogBatch>& batches = table.batches();
    for (std::size_t i = 0; i < batches.size(); ++i) {
        if (filter.accepts(batches[i]))
            rows.push_back(i);
    }
    return rows;
}

std::optional<double> mixLogNumber(std::string_view field) {
    std::string_view rest = field;
    bool negative = false;
    // A lone sign leaves the rest empty, and the check below rejects it.
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::size_t point = rest.find('.');
    // With no point, substr takes the whole rest, and the fraction stays empty.
    const std::string_view whole = rest.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : rest.substr(point + 1);
    // Digits on at least one side of the point, and only digits.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !digitsOnly(whole)) ||
        (!fraction.empty() && !digitsOnly(fraction)) ||
        (point != std::string_view::npos && fraction.empty() && whole.empty()))
        return std::nullopt;
    // Example: for 12.5 the whole part gives 12, then scale 0.1 adds 5 × 0.1 to make 12.5. Both .5
    // and 5. are accepted.
    double value = 0;
    for (const char c : whole)
        value = value * 10 + (c - '0');
    double scale = 1;
    for (const char c : fraction) {
        scale /= 10;
        value += (c - '0') * scale;
    }
    return negative ? -value : value;
}

std::optional<std::chrono::year_month_day> parseIsoDate(std::string_view text) {
    // Only the exact shape is checked here, four digits, a dash, two digits, a dash and two
    // digits. No spaces or one-digit months are allowed.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsOnly(text.substr(0, 4)) ||
        !digitsOnly(text.substr(5, 2)) || !digitsOnly(text.substr(8, 2)))
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (const char c : text.substr(at, length))
            value = value * 10 + (c - '0');
        return value;
    };
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    // ok() rejects a date that does not exist, such as day 30 of month 02 or month 00.
    if (!day.ok())
        return std::nullopt;
    return day;
}
