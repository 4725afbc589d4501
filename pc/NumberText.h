#pragma once

#include <optional>
#include <string_view>

// Reads a whole number typed by a person or stored in a settings file: blanks around it,
// an optional sign, decimal digits and an optional decimal fraction. A fraction goes to the
// nearest whole number, a half to the even neighbour (12.5 → 12, 13.5 → 14). Anything else
// (letters, thousands separators, exponents, empty text) is no number.
std::optional<long long> readWholeNumber(std::string_view text);

// The same, limited to the 16-bit signed range that port and recipe numbers live in.
std::optional<int> readShortNumber(std::string_view text);
