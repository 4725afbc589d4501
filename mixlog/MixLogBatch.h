#pragma once

#include "MixLogReader.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One batch: the 24 fields of its line as bytes in the PC's code page (blanks around each
// trimmed), the file it came from and the place it first appeared there.
class MixLogBatch {
public:
    MixLogBatch(const MixLogFields& fields, std::uint32_t source, MixLogPlace place);

    std::string_view field(std::size_t column) const;
    std::uint32_t source() const { return m_source; }
    MixLogPlace place() const { return m_place; }
    // The Date and Time columns read as day/month/year and hours:minutes:seconds: the wall
    // clock of the controller, held as if it were UTC (the log names no zone). Empty when
    // they do not read so.
    const std::optional<std::chrono::sys_seconds>& time() const { return m_time; }
    // Either alarm column holds something other than zeros.
    bool hasAlarms() const { return m_alarms; }
    // A hash of the 24 fields, for finding repeats.
    std::uint64_t hash() const { return m_hash; }
    bool sameFields(const MixLogFields& fields) const;

private:
    std::string m_bytes;  // the fields end to end
    std::array<std::uint16_t, kMixLogColumns + 1> m_starts{};
    std::uint64_t m_hash = 0;
    MixLogPlace m_place;
    std::optional<std::chrono::sys_seconds> m_time;
    std::uint32_t m_source = 0;
    bool m_alarms = false;
};

// A hash of the 24 fields that tells apart lines that differ in where a field ends.
std::uint64_t mixLogFieldsHash(const MixLogFields& fields);

// The batch's time from its Date ("17/12/26", "17/12/2026") and Time ("06:05:09") fields: day,
// month and a two-digit (2000 to 2069, 1970 to 1999) or four-digit year; hours 0-23, minutes and
// seconds 0-59; a date that exists. Anything else: empty.
std::optional<std::chrono::sys_seconds> mixLogBatchTime(std::string_view date,
                                                        std::string_view time);

// Whether an alarm field reports an alarm: the controller writes its alarm bits in hex, "00"
// for none. Empty or all zeros is no alarm.
bool mixLogAlarmField(std::string_view field);
