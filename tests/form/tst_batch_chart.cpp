// The batch chart's scales and picture: nice ticks and their labels for numbers, places and
// times, and a picture whose lines stay small however many batches it shows, with gaps where a
// batch has no value and a mark under each batch with an alarm.
#include "form/BatchChart.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace chart;

namespace {

// The labels joined, so that a failure shows them.
std::string labels(const Axis& axis) {
    // Joins the tick labels with single spaces, so a failed check prints the whole row; ticks
    // labelled 0, 2 and 4 give "0 2 4".
    std::string out;
    for (const Tick& t : axis.ticks)
        out += (out.empty() ? "" : " ") + t.label;
    return out;
}
// Joins the expected labels the same way as labels(), so both sides of a check are one string and
// compare as a whole.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

// Turns a calendar date and clock time, taken as UTC, into seconds since the epoch as a double,
// the unit the time axis and the place-or-time x values use.
double at(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    using namespace std::chrono;
    const sys_seconds t =
        sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
    return static_cast<double>(t.time_since_epoch().count());
}

// Every tick lies in the axis, the axis holds the range, and the ticks rise evenly.
void checkAxis(const Axis& axis, double low, double high) {
    // The axis may reach past the data, but it must hold the whole range it was given.
    CHECK(axis.low <= low);
    CHECK(axis.high >= high);
    // REQUIRE stops the case here, so front(), back() and the loop below never run on fewer than
    // two ticks.
    REQUIRE(axis.ticks.size() >= 2);
    // Both ends of the axis are ticks themselves, so the first and last labels mark the axis's own
    // limits.
    CHECK(axis.ticks.front().value == doctest::Approx(axis.low));
    CHECK(axis.ticks.back().value == doctest::Approx(axis.high));
    // Strictly rising: no repeated tick, which a rounding step could otherwise produce.
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        CHECK(axis.ticks[i].value > axis.ticks[i - 1].value);
}

}  // namespace

TEST_CASE(
    "number axes step by 1, 2 or 5 times a power of ten, labelled with the decimals the "
    "step needs") {
    struct Case {
        double low, high;
        int maxTicks;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {0, 10, 5, {"0", "2", "4", "6", "8", "10"}},
        {-3.2, 7.9, 6, {"-4", "-2", "0", "2", "4", "6", "8"}},
        {0.12, 0.48, 4, {"0.1", "0.2", "0.3", "0.4", "0.5"}},
        {120, 480, 4, {"100", "200", "300", "400", "500"}},
        // One value, or several equal: a span around it.
        {50, 50, 4, {"45", "50", "55"}},
        // A range that crosses zero at a tick says "0", never "-0".
        {-0.3, 0.3, 6, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.low);
        CAPTURE(c.high);
        // The third argument is not a hard cap on the labels: 0 to 10 with 5 gives six ticks, 0 2
        // 4 6 8 10.
        const Axis axis = numberAxis(c.low, c.high, c.maxTicks);
        checkAxis(axis, c.low, c.high);
        CHECK(labels(axis) == joined(c.expected));
    }
}

TEST_CASE("a place axis has whole-number ticks, even for two places") {
    // A range of only two places would suit a fractional step such as 0.2; the floor check proves
    // each tick is a whole place.
    const Axis two = placeAxis(1, 2, 8);
    checkAxis(two, 1, 2);
    for (const Tick& t : two.ticks)
        CHECK(t.value == std::floor(t.value));
    // Ticks from 1 to 100000 asked for with 8 must stay at 9 or fewer, so the step grows with the
    // range.
    const Axis many = placeAxis(1, 100000, 8);
    checkAxis(many, 1, 100000);
    CHECK(many.ticks.size() <= 9);
}

TEST_CASE(
    "a time axis ticks on whole clock or calendar steps and labels them as the step "
    "asks") {
    struct Case {
        std::string name;
        double low, high;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"a morning",
         at(2026, 12, 17, 6, 10),
         at(2026, 12, 17, 9, 40),
         {"06:00", "06:30", "07:00", "07:30", "08:00", "08:30", "09:00", "09:30", "10:00"}},
        {"a minute",
         at(2026, 12, 17, 6, 10, 3),
         at(2026, 12, 17, 6, 10, 50),
         {"06:10:00", "06:10:10", "06:10:20", "06:10:30", "06:10:40", "06:10:50"}},
        {"across midnight",
         at(2026, 12, 17, 20),
         at(2026, 12, 18, 4),
         {"17/12 20:00", "17/12 21:00", "17/12 22:00", "17/12 23:00", "18/12 00:00", "18/12 01:00",
          "18/12 02:00", "18/12 03:00", "18/12 04:00"}},
        {"a week",
         at(2026, 12, 1, 7),
         at(2026, 12, 8, 15),
         {"01/12/2026", "02/12/2026", "03/12/2026", "04/12/2026", "05/12/2026", "06/12/2026",
          "07/12/2026", "08/12/2026", "09/12/2026"}},
        {"a year",
         at(2026, 1, 3, 7),
         at(2026, 12, 28, 15),
         {"01/2026", "03/2026", "05/2026", "07/2026", "09/2026", "11/2026", "01/2027"}},
        {"years",
         at(2019, 5, 1),
         at(2026, 12, 28),
         {"2019", "2020", "2021", "2022", "2023", "2024", "2025", "2026", "2027"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Every case asks for 8 ticks; the expected labels show the step chosen (half-hours, ten
        // seconds, hours, days, two months, years) and the format that goes with it.
        const Axis axis = timeAxis(c.low, c.high, 8);
        checkAxis(axis, c.low, c.high);
        CHECK(labels(axis) == joined(c.expected));
    }
}

TEST_CASE(
    "scales hold every batch's x and every ticked value; no value at all is an empty "
    "chart") {
    Data data;
    data.xKind = XKind::Place;
    data.x = {1, 2, 3, 4};
    data.alarm = {false, false, false, false};
    // The NAN entries are missing values: the y scale must still reach -2 and 140 across both
    // series while skipping them.
    data.series = {{"Actual (L)", {100, NAN, 140, 90}}, {"Error (L)", {-2, 3, NAN, 1}}};
    const Scales scales = scalesOf(data);
    CHECK_FALSE(scales.empty);
    checkAxis(scales.x, 1, 4);
    checkAxis(scales.y, -2, 140);

    // A series made only of NAN values, like an empty Data, leaves nothing to scale, so the chart
    // is empty.
    data.series = {{"Actual (L)", {NAN, NAN, NAN, NAN}}};
    CHECK(scalesOf(data).empty);
    CHECK(scalesOf(Data{}).empty);
}

TEST_CASE(
    "the picture of many batches: lines bounded by the width, within the plot, with a "
    "gap where a value is missing, and one alarm mark per column") {
    // 100000 batches five minutes apart, an alarm on every 1000th (100 marks), and one NAN in the
    // middle at batch 50000.
    constexpr int kBatches = 100000;
    Data data;
    data.xKind = XKind::Time;
    const double start = at(2026, 1, 1, 6);
    for (int i = 0; i < kBatches; ++i) {
        data.x.push_back(start + i * 300.0);
        data.alarm.push_back(i % 1000 == 0);
    }
    Series actual{"Actual (L)", {}};
    for (int i = 0; i < kBatches; ++i)
        actual.y.push_back(i == kBatches / 2 ? NAN : 100 + (i % 37));
    data.series = {actual};
    const Scales scales = scalesOf(data);
    const Canvas canvas{800, 300, 7, 14};
    // The canvas is 800 wide and 300 high, and its third field is the character width used for
    // label widths below.
    const Picture picture = draw(data, scales, canvas);

    // The missing value splits the line in two; together they have at most four points a
    // column.
    REQUIRE(picture.lines.size() >= 2);
    std::size_t seriesPoints = 0;
    int seriesLines = 0;
    // Only lines in the first series' colour are counted; lines in other colours are skipped.
    for (const Line& line : picture.lines) {
        if (line.colour != seriesColour(0))
            continue;
        ++seriesLines;
        seriesPoints += line.points.size();
        for (const Point p : line.points) {
            CHECK(p.x >= 0);
            CHECK(p.x < canvas.width);
            CHECK(p.y >= 0);
            CHECK(p.y < canvas.height);
        }
    }
    CHECK(seriesLines == 2);
    // With 800 columns the series may use at most 3200 points, far fewer than the 100000 batches,
    // yet more than 100.
    CHECK(seriesPoints <= 4u * canvas.width);
    CHECK(seriesPoints > 100u);

    int marks = 0;
    for (const Rect& r : picture.rects)
        marks += r.colour == kAlarmColour;
    // 100000 / 1000 gives the 100 alarm marks expected.
    CHECK(marks == kBatches / 1000);

    // The legend names the series; no two x labels overlap.
    bool legend = false;
    // Starts far to the left so the first centred label always passes; a five-letter label with
    // charWidth 7 spans 17 pixels each side of its x.
    int lastRight = -1000;
    for (const Text& t : picture.texts) {
        legend = legend || t.text == "Actual (L)";
        if (t.align == Align::Centre) {
            const int half = static_cast<int>(t.text.size()) * canvas.charWidth / 2;
            CHECK(t.at.x - half > lastRight);
            lastRight = t.at.x + half;
        }
    }
    CHECK(legend);
}

TEST_CASE("a canvas too small for a plot gets its background only") {
    Data data;
    data.x = {1, 2};
    data.alarm = {true, false};
    data.series = {{"Actual (L)", {1, 2}}};
    const Picture picture = draw(data, scalesOf(data), Canvas{20, 10, 7, 14});
    // The first batch has an alarm, yet the 20 by 10 canvas gets one rectangle only, with no alarm
    // mark, line or text.
    CHECK(picture.rects.size() == 1);
    CHECK(picture.lines.empty());
    CHECK(picture.texts.empty());
}
