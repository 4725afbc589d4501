/*
 * Turns text into a whole number in one pass: blanks are trimmed, a sign is taken and the whole
 * digits are added up. The fraction is reduced to its first digit and whether any later digit is
 * non-zero, which is all the rounding needs. readShortNumber then narrows that result to the
 * 16-bit range.
 */
#include "pc/NumberText.h"

#include <cctype>
#include <cstdint>
#include <limits>

std::optional<long long> readWholeNumber(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };

    long long whole = 0;
    std::size_t i = 0;
    std::size_t digits = 0;
    // Checked before each multiplication, so whole*10 plus a digit, and the rounding increment
    // later, cannot overflow long long.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 10 - 10;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        if (whole > kLimit)
            return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    // The fraction only matters as below, at or above one half, and, at exactly one half,
    // for the even rule.
    int firstFraction = -1;
    bool restNonZero = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            if (firstFraction < 0) {
                firstFraction = text[i] - '0';
            } else if (text[i] != '0') {
                restNonZero = true;
            }
        }
    }
    // A lone sign or "." has no digits and fails, while "5." and ".5" pass.
    if (digits == 0 || i != text.size())
        return std::nullopt;

    // "12.51" sets restNonZero and gives 13; "13.5" is odd and gives 14; "-12.5" rounds its size
    // to 12 before the sign goes on.
    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1)))
        ++whole;
    return negative ? -whole : whole;
}

// Rounding comes first, so "32767.5" becomes 32768 and is refused.
std::optional<int> readShortNumber(std::string_view text) {
    const auto n = readWholeNumber(text);
    if (!n || *n < std::numeric_limits<std::int16_t>::min() ||
        *n > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*n);
}
