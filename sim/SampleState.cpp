/*
 * Generates the default controller content: nine fixed settings sections printed as CR LF text,
 * recipe value lists, and a mix log of comma-separated batch lines. A recipe's length comes from
 * its number, and its values come from the seed. Every random value comes from a SplitMix
 * generator seeded only from the seed, the recipe number or both. The mix log generator moves a
 * simulated clock forward batch by batch. moreSampleMixLog rebuilds the log from its start and
 * drops the leading lines, so its output carries on from an earlier log.
 */
#include "sim/SampleState.h"

#include "sim/ControllerState.h"
#include "sim/SplitMix.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace korvane::sim {

namespace {

// One printed setting row: its P number, label and value text.
struct SettingLine {
    int number;
    const char* name;
    const char* value;
};

// A section's title line and its setting rows, in printed order.
struct SectionText {
    const char* title;
    std::vector<SettingLine> settings;
};

// Maps section n (1..9) to its fixed text; n - 1 is the index, so at() throws std::out_of_range
// for any n outside that range.
const SectionText& sectionText(int n) {
    static const std::vector<SectionText> texts = {
        {"SYSTEM SETTINGS",
         {{101, "Language", "ENGLISH"},
          {102, "Units", "METRIC"},
          {103, "Plant name", "NORTH YARD 2"},
          {104, "Mixer type", "PAN"},
          {105, "Recipes in use", "199"},
          {106, "Display contrast", "12"},
          {107, "Key beep", "ON"},
          {108, "Date format", "DD/MM/YY"},
          {109, "Auto start", "OFF"},
          {110, "Batch counter", "1001"},
          {111, "Operator code", "0000"},
          {112, "Supervisor code", "4711"}}},
        {"CALIBRATION",
         {{201, "Probe 1 zero", "1024"},
          {202, "Probe 1 span", "3517"},
          {203, "Probe 2 zero", "998"},
          {204, "Probe 2 span", "3602"},
          {205, "Sand offset %", "0.8"},
          {206, "Moisture slope", "1.135"},
          {207, "Moisture intercept", "-2.40"},
          {208, "Temperature comp", "ON"},
          {209, "Reference temp C", "20"},
          {210, "Filter time s", "2.5"},
          {211, "Averaging samples", "16"},
          {212, "Last calibrated", "12/02/24"},
          {213, "Calibrated by", "SERVICE"},
          {214, "Probe 1 serial", "KP-40217"},
          {215, "Probe 2 serial", "KP-40388"}}},
        {"PROBE SETTINGS",
         {{301, "Probe count", "2"},
          {302, "Probe 1 position", "FLOOR"},
          {303, "Probe 2 position", "WALL"},
          {304, "Signal type", "4-20mA"},
          {305, "Low signal alarm mA", "3.6"},
          {306, "High signal alarm mA", "20.5"},
          {307, "Stable band %", "0.2"},
          {308, "Stable time s", "3"},
          {309, "Reading rate Hz", "10"}}},
        {"WATER METER",
         {{401, "Pulses per litre", "10.00"},
          {402, "Meter timeout s", "8"},
          {403, "Coarse valve cut-off L", "15.0"},
          {404, "Fine valve flow L/s", "0.8"},
          {405, "Coarse valve flow L/s", "6.5"},
          {406, "In-flight L", "1.2"},
          {407, "Overshoot learn", "ON"},
          {408, "Max water L", "400"},
          {409, "Drain time s", "4"},
          {410, "Leak alarm L/min", "0.5"}}},
        {"ALARMS",
         {{501, "Water overshoot L", "5.0"},
          {502, "Water undershoot L", "5.0"},
          {503, "Mix not stable s", "90"},
          {504, "Probe fault", "STOP"},
          {505, "Meter fault", "STOP"},
          {506, "Dry mix out of range %", "2.0"},
          {507, "Final mix out of range %", "0.5"},
          {508, "Alarm relay", "LATCHED"},
          {509, "Horn time s", "10"},
          {510, "Alarm log size", "250"}}},
        {"MIXER TIMINGS",
         {{601, "Dry mix time s", "15"},
          {602, "Wet mix 1 time s", "30"},
          {603, "Wet mix 2 time s", "45"},
          {604, "Max dry mix s", "120"},
          {605, "Max wet mix s", "240"},
          {606, "Discharge time s", "20"},
          {607, "Door open delay s", "2"},
          {608, "Cement delay s", "5"},
          {609, "Admix delay s", "8"},
          {610, "2nd shot delay s", "10"},
          {611, "Trim window s", "25"},
          {612, "Homogeneity band %", "0.3"}}},
        {"COMMUNICATION",
         {{701, "Baud rate", "9600"},
          {702, "Data bits", "8"},
          {703, "Parity", "NONE"},
          {704, "Stop bits", "1"},
          {705, "Handshake", "NONE"},
          {706, "Node address", "1"},
          {707, "Printer", "OFF"},
          {708, "Log to port", "OFF"}}},
        {"OPERATOR TEXT",
         {{801, "Message 1", "CHECK SAND BIN LEVEL"},
          {802, "Message 2", "CLEAN PROBE WEEKLY"},
          {803, "Message 3", "CALL SERVICE ON 0800 555 0100"},
          {804, "Message 4", "WEAR EYE PROTECTION"},
          {805, "Message 5", "MIXER DOOR OPEN"},
          {806, "Message 6", "WATER SUPPLY LOW"},
          {807, "Message 7", "BATCH HELD BY OPERATOR"},
          {808, "Message 8", "RECIPE NOT ENABLED"},
          {809, "Message 9", "PROBE READING UNSTABLE"},
          {810, "Message 10", "ADD WATER BY HAND"},
          {811, "Message 11", "END OF SHIFT REPORT READY"},
          {812, "Message 12", "CEMENT WEIGHER FAULT"},
          {813, "Message 13", "AGGREGATE WEIGHER FAULT"},
          {814, "Message 14", "DISCHARGE GATE FAULT"},
          {815, "Message 15", "EMERGENCY STOP PRESSED"},
          {816, "Message 16", "SYSTEM READY"}}},
        {"ADDITIVES",
         {{901, "Admix 1 name", "PLASTICISER"},
          {902, "Admix 1 dose ml/100kg", "250"},
          {903, "Admix 2 name", "RETARDER"},
          {904, "Admix 2 dose ml/100kg", "120"},
          {905, "Admix 3 name", "PIGMENT RED"},
          {906, "Admix 3 dose ml/100kg", "0"},
          {907, "Admix pump calibration ml/pulse", "2.5"},
          {908, "Admix with water", "YES"}}},
    };
    return texts.at(static_cast<std::size_t>(n - 1));
}

// Formats a count of tenths with one decimal, e.g. 1234 gives "123.4" and 400 gives "40.0"; a
// negative value would print its remainder after the point with a minus sign, so callers pass
// non-negative counts.
std::string decimal(int tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

// The same for hundredths with two digits, e.g. 35 gives "0.35" and 60 gives "0.60".
std::string hundredths(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
    return text;
}

// Parameter kinds repeat through a recipe the way a controller's recipe page
// groups a target, its timing and its limits.
std::string recipeValue(SplitMix& rng, int p) {
    // A zero draw here leaves the slot empty before any kind is chosen, whatever the parameter
    // number.
    if (rng.between(0, 49) == 0) {
        return {};  // an unused slot
    }
    // p % 6 cycles the kinds: p = 1, 7, 13 and so on are water targets, while p = 6, 12 and so on
    // fall to the mode number.
    switch (p % 6) {
        case 1:
            return decimal(rng.between(400, 2200));  // water target, litres
        case 2:
            return std::to_string(rng.between(5, 120));  // a mix time, seconds
        case 3:
            return decimal(rng.between(0, 1000));  // a moisture or trim percentage
        case 4:
            return std::to_string(rng.between(10, 60) * 50);  // batch size, kg
        case 5:
            return hundredths(rng.between(35, 60));  // water/cement ratio
        default:
            return std::to_string(rng.between(0, 3));  // a mode number
    }
}

std::string mixLogLine(SplitMix& rng, int batch, std::chrono::sys_seconds when) {
    static const char* const modes[] = {"AUTO", "CALC", "PRESET"};
    // Each call consumes draws from rng, so a line depends on every line generated before it from
    // the same generator.
    const int recipe = rng.between(1, kRecipeCount);
    const int batchKg = rng.between(10, 60) * 50;
    const int targetTenths = rng.between(40, 90);
    const int actualTenths = rng.between(400, 2200);
    const int dryTenths = rng.between(10, 70);
    // The final moisture lies within three tenths of the target either way, e.g. a target of 65
    // tenths gives 62 to 68.
    const int finalTenths = targetTenths + rng.between(-3, 3);
    const int trimTenths = rng.between(0, 150);
    const int errorTenths = rng.between(-20, 20);
    // Hand-added and second-shot water stay zero except when the first draw, between(0, 9) or
    // between(0, 4), is 0.
    const int handTenths = rng.between(0, 9) == 0 ? rng.between(1, 100) : 0;
    const int secondTenths = rng.between(0, 4) == 0 ? rng.between(10, 200) : 0;
    const int dryS = rng.between(10, 25);
    const int wet1S = rng.between(20, 45);
    const int wet2S = rng.between(25, 60);
    // Alarm values are mostly 0 and print as two hex digits.
    const int alarms1 = rng.between(0, 11) == 0 ? rng.between(1, 255) : 0;
    const int alarms2 = rng.between(0, 29) == 0 ? rng.between(1, 255) : 0;

    // Splits the timestamp into calendar day and time of day for the HH:MM:SS and DD/MM/YY fields.
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{when - day};

    // decimal() alone would print -5 tenths as "0.-5", so the sign is written first and only the
    // magnitude is formatted: -15 gives "-1.5".
    auto signedDecimal = [](int tenths) {
        return (tenths < 0 ? "-" : "") + decimal(tenths < 0 ? -tenths : tenths);
    };
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d, %d, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %d, %d, %d, %d, "
                  "%02X, %02X, %d, %d, %d, %02d:%02d:%02d, %02u/%02u/%02d",
                  recipe, batch, batchKg, decimal(targetTenths).c_str(), modes[rng.between(0, 2)],
                  decimal(actualTenths).c_str(), decimal(dryTenths).c_str(),
                  decimal(finalTenths).c_str(), hundredths(rng.between(35, 60)).c_str(),
                  decimal(trimTenths).c_str(), signedDecimal(errorTenths).c_str(),
                  decimal(handTenths).c_str(), decimal(secondTenths).c_str(), dryS, wet1S, wet2S,
                  dryS + wet1S + wet2S, alarms1, alarms2, rng.between(0, 1), rng.between(0, 1),
                  rng.between(0, 1), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()) % 100);
    return text;
}

std::vector<std::string> mixLog(std::uint64_t seed, std::size_t targetBytes, std::size_t lines) {
    // The log has its own generator, seeded from seed by a fixed XOR and from nothing else, so the
    // byte target and line count never change the sequence of lines.
    SplitMix rng(seed ^ 0x6D69786C6F67ULL);
    // Batch lines only, as the controller sends them: the column heading above them is the
    // downloading program's own.
    std::vector<std::string> log;
    std::size_t bytes = 0;
    // The clock starts at 06:00 on a fixed day and only moves forward.
    auto when = std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + std::chrono::hours{6};
    std::chrono::sys_seconds clock{when};
    // Batch numbers start at 1001 and rise by one per line, whichever limit ends the loop.
    for (int batch = 1001; log.size() < lines; ++batch) {
        // Batches are spaced by between(150, 420) seconds of clock time.
        clock += std::chrono::seconds{rng.between(150, 420)};
        // Example: 17:58 plus 300 s is 18:03, so this batch moves to 06:00 on the next day plus up
        // to 1800 s.
        if (std::chrono::hh_mm_ss{clock - std::chrono::floor<std::chrono::days>(clock)}
                .hours()
                .count() >= 18) {
            // The plant stops overnight; the next batch is early next morning.
            clock = std::chrono::floor<std::chrono::days>(clock) + std::chrono::days{1} +
                    std::chrono::hours{6} + std::chrono::seconds{rng.between(0, 1800)};
        }
        std::string line = mixLogLine(rng, batch, clock);
        // Each line is counted with its LF. The first line that would push the total past
        // targetBytes ends the log: with a target of 100, a 90-byte line uses 91, and a following
        // 85-byte line would need 177, so the loop stops.
        if (bytes + line.size() + 1 > targetBytes) {
            break;
        }
        bytes += line.size() + 1;
        log.push_back(std::move(line));
    }
    return log;
}

}  // namespace

// Builds a SECTION heading, one padded row per setting and an END line, all ended CR LF. For
// example, setting 101 becomes "P101 ", then its label left-justified in 32 columns, then "=
// ENGLISH".
std::string sampleSection(int n) {
    const SectionText& text = sectionText(n);
    std::string bytes = "SECTION " + std::to_string(n) + " " + text.title + "\r\n";
    for (const SettingLine& line : text.settings) {
        char row[128];
        std::snprintf(row, sizeof row, "P%03d %-32s= %s\r\n", line.number, line.name, line.value);
        bytes += row;
    }
    bytes += "END\r\n";
    return bytes;
}

// The fixed cases come first; every other length comes from a generator seeded from r alone.
int sampleRecipeLength(int r) {
    if (r == 7) {
        return 0;
    }
    if (r == 120) {
        return kMaxParameters;
    }
    SplitMix shape(static_cast<std::uint64_t>(r) * 0x2545F4914F6CDD1DULL);
    const int bucket = shape.between(0, 99);
    // A bucket below 8 gives a short recipe, 8 to 11 a long one up to one below the maximum, and
    // the rest 10 to 30 values.
    if (bucket < 8) {
        return shape.between(1, 9);
    }
    if (bucket < 12) {
        return shape.between(31, kMaxParameters - 1);
    }
    return shape.between(10, 30);
}

std::vector<std::vector<std::string>> sampleRecipes(std::uint64_t seed) {
    // Index r - 1 holds recipe r. Each recipe gets its own generator from seed and r, so its
    // values do not depend on how many values earlier recipes drew.
    std::vector<std::vector<std::string>> recipes(kRecipeCount);
    for (int r = 1; r <= kRecipeCount; ++r) {
        SplitMix rng(seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(r));
        auto& values = recipes[static_cast<std::size_t>(r - 1)];
        // Parameter numbers start at 1, so p % 6 gives the same kind at the same position in every
        // recipe.
        for (int p = 1; p <= sampleRecipeLength(r); ++p) {
            values.push_back(recipeValue(rng, p));
        }
    }
    return recipes;
}

std::vector<std::string> sampleMixLog(std::uint64_t seed, std::size_t targetBytes) {
    // size_t(-1) as the line limit leaves the byte target as the only stop.
    return mixLog(seed, targetBytes, static_cast<std::size_t>(-1));
}

std::vector<std::string> sampleMixLog(std::uint64_t seed) {
    // Here size_t(-1) bytes leaves the line count as the only stop.
    return mixLog(seed, static_cast<std::size_t>(-1), kDefaultMixLogLines);
}

std::vector<std::string> moreSampleMixLog(std::uint64_t seed, std::size_t from, std::size_t count) {
    // Generates from + count lines from the start and drops the first from. The generator and
    // clock repeat, so the kept lines are the ones that follow line from, with batch numbers
    // continuing: from = 60 starts at batch 1061.
    std::vector<std::string> log = mixLog(seed, static_cast<std::size_t>(-1), from + count);
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(from));
    return log;
}

}  // namespace korvane::sim
