// readWholeNumber and readShortNumber against the grammar they promise: blanks around, an
// optional sign, decimal digits and an optional fraction, rounded half to even.
#include "pc/NumberText.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// True when `text` has the form of a number (its size aside).
bool wellFormed(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    std::size_t digits = 0, i = 0;
    for (; i < text.size() && digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && digit(text[i]); ++i)
            ++digits;
    return digits > 0 && i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto whole = readWholeNumber(text);
    const auto shortNumber = readShortNumber(text);

    // Only numbers are read, and every number of a sane size is.
    if (whole && !wellFormed(text))
        std::abort();
    if (!whole && wellFormed(text) && size < 15)
        std::abort();
    // The short form is the whole form within 16 bits.
    const bool inShort = whole && *whole >= std::numeric_limits<std::int16_t>::min() &&
                         *whole <= std::numeric_limits<std::int16_t>::max();
    if (shortNumber.has_value() != inShort)
        std::abort();
    if (shortNumber && *shortNumber != *whole)
        std::abort();
    if (!whole)
        return 0;

    // The value written back reads as itself.
    if (readWholeNumber(std::to_string(*whole)) != whole)
        std::abort();
    // Within one half of what the C library reads, where a double holds it exactly enough.
    std::string plain;
    for (const char c : text)
        if (!blank(c))
            plain += c;
    const long double reference = std::strtold(plain.c_str(), nullptr);
    if (reference > -1e15L && reference < 1e15L) {
        const long double off = static_cast<long double>(*whole) - reference;
        if (off > 0.5L + 1e-9L || off < -0.5L - 1e-9L)
            std::abort();
    }
    return 0;
}
