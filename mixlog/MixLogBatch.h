#pragma once

#include "mixlog/MixLogReader.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One batch: the 24 fields of its line as bytes in the PC's code page (blanks around each
// trimmed), the file it came from and the place it first appeared there. The fields' bytes
// lie end to end in storage its table keeps (a batch holds no memory of its own), so a batch
// is valid only while the table that made it lives.
class MixLogBatch {
public:
    // Where each field ends in `bytes`: field i runs from the end of field i - 1 (0 for the
    // first) to ends[i].
    using Ends = std::array<std::uint16_t, kMixLogColumns>;

    // `bytes` holds the fields end to end (ends.back() bytes) and must outlive the batch.
    MixLogBatch(const char* bytes, const Ends& ends, std::uint32_t source, MixLogPlace place);

    std::string_view field(std::size_t column) const {
        const std::uint16_t from = column == 0 ? 0 : m_ends[column - 1];
        return {m_bytes + from, static_cast<std::size_t>(m_ends[column] - from)};
    }
    // The fields end to end, and where each ends.
    std::string_view bytes() const { return {m_bytes, m_ends.back()}; }
    const Ends& ends() const { return m_ends; }
    std::uint32_t source() const { return m_source; }
    MixLogPlace place() const { return m_place; }
    // The Date and Time columns read as day/month/year and hours:minutes:seconds: the wall
    // clock of the controller, held as if it were UTC (the log names no zone). Empty when
    // they do not read so.
    std::optional<std::chrono::sys_seconds> time() const {
        if (!m_timed)
            return std::nullopt;
        return std::chrono::sys_seconds{std::chrono::seconds{m_seconds}};
    }
    // Either alarm column holds something other than zeros.
    bool hasAlarms() const { return m_alarms; }

private:
    const char* m_bytes;
    MixLogPlace m_place;
    std::int64_t m_seconds = 0;  // the time, when m_timed
    Ends m_ends;
    std::uint32_t m_source = 0;
    bool m_timed = false;
    bool m_alarms = false;
};

// The batch's time from its Date ("17/12/26", "17/12/2026") and Time ("06:05:09") fields: day,
// month and a two-digit (2000 to 2069, 1970 to 1999) or four-digit year; hours 0-23, minutes and
// seconds 0-59; a date that exists. Anything else: empty.
std::optional<std::chrono::sys_seconds> mixLogBatchTime(std::string_view date,
                                                        std::string_view time);

// Whether an alarm field reports an alarm: the controller writes its alarm bits in hex, "00"
// for none. Empty or all zeros is no alarm.
bool mixLogAlarmField(std::string_view field);
