#include "MixLogBatch.h"

#include <algorithm>

// The fields' places are kept in 16 bits: a line the reader hands over is never longer.
static_assert(MixLogReader::kMaxLineBytes < 65536);

namespace {

// Digits only, one to `maxDigits` of them.
std::optional<int> smallNumber(std::string_view text, std::size_t minDigits,
                               std::size_t maxDigits) {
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

std::uint64_t mixLogFieldsHash(const MixLogFields& fields) {
    // FNV-1a over each field's length and bytes.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 0x100000001b3ULL;
    };
    for (const std::string_view field : fields) {
        mix(static_cast<unsigned char>(field.size() & 0xFF));
        mix(static_cast<unsigned char>(field.size() >> 8));
        for (const char c : field)
            mix(static_cast<unsigned char>(c));
    }
    return h;
}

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
    if (!day || !month || !yearValue || d[2].size() == 3 || !hours || !minutes || !seconds)
        return std::nullopt;
    if (d[2].size() == 2)
        *yearValue += *yearValue < 70 ? 2000 : 1900;
    const year_month_day ymd{year{*yearValue}, std::chrono::month{static_cast<unsigned>(*month)},
                             std::chrono::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok() || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;
    return sys_days{ymd} + std::chrono::hours{*hours} + std::chrono::minutes{*minutes} +
           std::chrono::seconds{*seconds};
}

bool mixLogAlarmField(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c != '0'; });
}

MixLogBatch::MixLogBatch(const MixLogFields& fields, std::uint32_t source, MixLogPlace place)
    : m_hash(mixLogFieldsHash(fields)), m_place(place), m_source(source) {
    std::size_t size = 0;
    for (const std::string_view field : fields)
        size += field.size();
    m_bytes.reserve(size);
    for (std::size_t i = 0; i < kMixLogColumns; ++i) {
        m_starts[i] = static_cast<std::uint16_t>(m_bytes.size());
        m_bytes.append(fields[i]);
    }
    m_starts[kMixLogColumns] = static_cast<std::uint16_t>(m_bytes.size());
    m_time = mixLogBatchTime(fields[MixLogColumn::Date], fields[MixLogColumn::Time]);
    m_alarms = mixLogAlarmField(fields[MixLogColumn::Alarms1]) ||
               mixLogAlarmField(fields[MixLogColumn::Alarms2]);
}

std::string_view MixLogBatch::field(std::size_t column) const {
    const std::string_view all = m_bytes;
    return all.substr(m_starts[column], m_starts[column + 1] - m_starts[column]);
}

bool MixLogBatch::sameFields(const MixLogFields& fields) const {
    for (std::size_t i = 0; i < kMixLogColumns; ++i) {
        if (field(i) != fields[i])
            return false;
    }
    return true;
}
