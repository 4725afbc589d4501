/*
 * Works out a batch's time and its alarm flag once, when a MixLogBatch is built from the pointer
 * and field ends it is given. The time comes from the Date and Time fields, and the flag from the
 * two alarm fields. The time parser cuts each field at its separators and reads each part as a
 * bounded run of digits. A date that does not exist is refused.
 */
#include "mixlog/MixLogBatch.h"

#include <algorithm>

// The fields' places are kept in 16 bits: a line the reader hands over is never longer.
static_assert(MixLogReader::kMaxLineBytes < 65536);

namespace {

// Digits only, one to `maxDigits` of them.
std::optional<int> smallNumber(std::string_view text, std::size_t minDigits,
                               std::size_t maxDigits) {
    // Checking the length before the digits keeps the value to at most four digits, far inside an
    // int.
    if (text.size() < minDigits || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Three numbers separated by `separator`.
bool threeParts(std::string_view text, char separator, std::string_view (&parts)[3]) {
    // Only two cuts are made, so whatever remains, separators included, is the third part:
    // "1/2/3/4" gives "1", "2" and "3/4", which the digit check then refuses.
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos)
            return false;
        parts[i] = text.substr(0, at);
        text.remove_prefix(at + 1);
    }
    parts[2] = text;
    return true;
}

}  // namespace

std::optional<std::chrono::sys_seconds> mixLogBatchTime(std::string_view date,
                                                        std::string_view time) {
    using namespace std::chrono;
    std::string_view d[3];
    std::string_view t[3];
    if (!threeParts(date, '/', d) || !threeParts(time, ':', t))
        return std::nullopt;
    const auto day = smallNumber(d[0], 1, 2);
    const auto month = smallNumber(d[1], 1, 2);
    auto yearValue = smallNumber(d[2], 2, 4);
    const auto hours = smallNumber(t[0], 1, 2);
    const auto minutes = smallNumber(t[1], 1, 2);
    const auto seconds = smallNumber(t[2], 1, 2);
    // smallNumber accepts a year of two to four digits, so a three-digit year is refused here.
    if (!day || !month || !yearValue || d[2].size() == 3 || !hours || !minutes || !seconds)
        return std::nullopt;
    // Two digits: 69 becomes 2069, 70 becomes 1970.
    if (d[2].size() == 2)
        *yearValue += *yearValue < 70 ? 2000 : 1900;
    const year_month_day ymd{year{*yearValue}, std::chrono::month{static_cast<unsigned>(*month)},
                             std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() refuses days the month lacks, such as 31/04, or 29/02 outside a leap year.
    if (!ymd.ok() || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    return sys_days{ymd} + std::chrono::hours{*hours} + std::chrono::minutes{*minutes} +
           std::chrono::seconds{*seconds};
}

bool mixLogAlarmField(std::string_view field) {
    // Any byte other than '0' counts, so "0A" and "0 0" both report an alarm.
    return std::any_of(field.begin(), field.end(), [](char c) { return c != '0'; });
}

MixLogBatch::MixLogBatch(const char* bytes, const Ends& ends, std::uint32_t source,
                         MixLogPlace place)
    : m_bytes(bytes), m_place(place), m_ends(ends), m_source(source) {
    // time() and hasAlarms() read these stored values; m_timed tells a missing time apart from one
    // at the epoch.
    if (const auto time = mixLogBatchTime(field(MixLogColumn::Date), field(MixLogColumn::Time))) {
        m_seconds = time->time_since_epoch().count();
        m_timed = true;
    }
    m_alarms = mixLogAlarmField(field(MixLogColumn::Alarms1)) ||
               mixLogAlarmField(field(MixLogColumn::Alarms2));
}
