/*
 * Turns chart data into axes and a picture made of plain primitives. scalesOf finds the finite x
 * and y ranges and builds each axis through numberAxis, placeAxis or timeAxis. Each of these
 * widens a range, picks a step and lays ticks on whole steps through stepAxis, fixedTimeAxis or
 * calendarTimeAxis. draw sets the margins from the label widths and maps values to pixels through
 * Plot. It then adds the background, legend, grid with thinned labels, frame, alarm marks and
 * series lines, which addSeriesLines reduces to a few points per pixel column.
 */
#include "form/BatchChart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace chart {

namespace {

using namespace std::chrono;

constexpr Rgb kFrame{128, 128, 128};
constexpr Rgb kGrid{225, 225, 225};
constexpr Rgb kLabel{0, 0, 0};
constexpr Rgb kBackground{255, 255, 255};
constexpr int kTickLength = 4;
constexpr int kAlarmStrip = 6;  // the band under the plot where alarms are marked

// 1, 2 or 5 times a power of ten, the smallest such not below `raw`.
double niceStep(double raw) {
    // A zero, negative, NaN or infinite raw step falls back to 1. Example: raw 3.7 gives power 1
    // and returns 5; raw 0.03 gives power 0.01 and returns 0.05.
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

std::string numberLabel(double value, double step) {
    // As many decimals as the step needs, and no "-0".
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    // A value within a millionth of a step of zero prints as zero, so a tick computed as -1e-17
    // does not show as "-0.0".
    if (std::fabs(value) < step * 1e-6)
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A range with room: a single value (or none) gets a span around it.
void widen(double& low, double& high, double span) {
    // A non-finite end, as scalesOf leaves when it finds no value, gives the range 0 to span.
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = span;
    } else if (high < low) {
        std::swap(low, high);
    }
    if (high == low) {
        low -= span / 2;
        high += span / 2;
    }
}

Axis stepAxis(double low, double high, double step,
              std::string (*label)(double value, double step)) {
    Axis axis;
    // Example: 3 to 47 with step 10 gives 0 to 50 and six ticks; a zero-width result gets one
    // step.
    axis.low = std::floor(low / step) * step;
    axis.high = std::ceil(high / step) * step;
    if (axis.high <= axis.low)
        axis.high = axis.low + step;
    // The tick count is rounded, and each value is low plus i steps, so floating error neither
    // drops the last tick nor accumulates.
    const auto count = static_cast<long long>(std::llround((axis.high - axis.low) / step));
    for (long long i = 0; i <= count; ++i) {
        const double value = axis.low + static_cast<double>(i) * step;
        axis.ticks.push_back({value, label(value, step)});
    }
    return axis;
}

// ---- Time --------------------------------------------------------------------------------

struct Civil {
    year_month_day date;
    hh_mm_ss<seconds> time;
};
Civil civilOf(double value) {
    // floor keeps a time before 1970 on its own second and floor<days> on its own day, where
    // truncation would move both toward zero.
    const sys_seconds at{seconds(static_cast<long long>(std::floor(value)))};
    const sys_days day = floor<days>(at);
    return {year_month_day{day}, hh_mm_ss<seconds>{at - day}};
}
double secondsOf(year_month_day date) {
    return static_cast<double>(sys_seconds{sys_days{date}}.time_since_epoch().count());
}

std::string timeLabel(double value, const char* form) {
    const Civil c = civilOf(value);
    const auto day = static_cast<unsigned>(c.date.day());
    const auto month = static_cast<unsigned>(c.date.month());
    const int year = static_cast<int>(c.date.year());
    const auto hour = static_cast<int>(c.time.hours().count());
    const auto minute = static_cast<int>(c.time.minutes().count());
    const auto second = static_cast<int>(c.time.seconds().count());
    char text[64];
    const std::string f = form;
    // Forms: "s" is the time with seconds, "m" without, "dm" the day/month with the time, "d" the
    // date, "mo" month/year, and anything else the year alone.
    if (f == "s")
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    else if (f == "m")
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    else if (f == "dm")
        std::snprintf(text, sizeof text, "%02u/%02u %02d:%02d", day, month, hour, minute);
    else if (f == "d")
        std::snprintf(text, sizeof text, "%02u/%02u/%04d", day, month, year);
    else if (f == "mo")
        std::snprintf(text, sizeof text, "%02u/%04d", month, year);
    else
        std::snprintf(text, sizeof text, "%04d", year);
    return text;
}

// Steps of a fixed length, from a second to a fortnight.
constexpr std::array<long long, 19> kFixedSteps{
    1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
    900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800,
};
constexpr long long kWeek = 7 * 86400;

Axis fixedTimeAxis(double low, double high, long long step) {
    Axis axis;
    const auto s = static_cast<double>(step);
    axis.low = std::floor(low / s) * s;
    axis.high = std::ceil(high / s) * s;
    if (axis.high <= axis.low)
        axis.high = axis.low + s;
    // Within a day the clock says enough; once the range crosses midnight the ticks say the
    // day too.
    const bool oneDay = civilOf(axis.low).date == civilOf(axis.high - 1).date;
    // Example: a 1800 s step over 09:00 to 17:00 of one day gives "m" labels; over 22:00 to 02:00
    // it gives "dm".
    const char* form = step >= 86400 ? "d" : step < 60 ? "s" : oneDay ? "m" : "dm";
    // The half second of slack keeps the last tick despite rounding in the repeated addition.
    for (double v = axis.low; v <= axis.high + 0.5; v += s)
        axis.ticks.push_back({v, timeLabel(v, form)});
    return axis;
}

// Steps of whole months (1, 2, 3, 6) or years, on the first of a month.
Axis calendarTimeAxis(double low, double high, int months) {
    const year_month_day first = civilOf(low).date;
    const year_month_day last = civilOf(high).date;
    auto monthIndex = [](year_month_day d) {
        // Months are counted from year 0: March 2026 is 2026 * 12 + 2 = 24314.
        return static_cast<int>(d.year()) * 12 +
               static_cast<int>(static_cast<unsigned>(d.month())) - 1;
    };
    auto dateOf = [](int index) {
        return year_month_day{year{index / 12}, month{static_cast<unsigned>(index % 12 + 1)},
                              day{1}};
    };
    // Both ends round down to a multiple of the step; with three months, March 2026 (24314) rounds
    // to January 2026 (24312).
    const int start = monthIndex(first) / months * months;
    int end = monthIndex(last) / months * months;
    // The end moves one step on when its first day lies before high, so the axis always reaches
    // the last value.
    if (secondsOf(dateOf(end)) < high)
        end += months;
    Axis axis;
    axis.low = secondsOf(dateOf(start));
    axis.high = secondsOf(dateOf(end));
    const char* form = months >= 12 ? "y" : "mo";
    for (int i = start; i <= end; i += months)
        axis.ticks.push_back({secondsOf(dateOf(i)), timeLabel(secondsOf(dateOf(i)), form)});
    return axis;
}

// ---- Mapping to pixels ---------------------------------------------------------------------

struct Plot {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    const Axis* x = nullptr;
    const Axis* y = nullptr;
    int px(double v) const {
        // A linear map of the axis range onto the plot's columns.
        const double f = (v - x->low) / (x->high - x->low);
        return left + static_cast<int>(std::lround(f * (right - left)));
    }
    int py(double v) const {
        const double f = (v - y->low) / (y->high - y->low);
        // Pixel rows grow downward, so the value is measured up from bottom.
        return bottom - static_cast<int>(std::lround(f * (bottom - top)));
    }
};

// The line of one series, at most first, lowest, highest and last point per pixel column: the
// shape a pixel can show, whatever the number of batches behind it.
void addSeriesLines(const Data& data, const Series& series, const Plot& plot, Rgb colour,
                    Picture& picture) {
    Line line{{}, colour};
    int column = std::numeric_limits<int>::min();
    Point first, low, high, last;
    // Appends the open column's four points, skipping any equal to the point before it, so a
    // column holding one batch adds one point.
    auto flush = [&] {
        if (column == std::numeric_limits<int>::min())
            return;
        for (const Point p : {first, low, high, last})
            if (line.points.empty() || !(line.points.back() == p))
                line.points.push_back(p);
        // Low and high in the order they came keep the line from doubling back: near enough
        // at one pixel's width.
        column = std::numeric_limits<int>::min();
    };
    auto endLine = [&] {
        flush();
        if (!line.points.empty())
            picture.lines.push_back(std::move(line));
        line = Line{{}, colour};
    };
    const std::size_t n = std::min(data.x.size(), series.y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double y = series.y[i];
        // A missing value or time ends the current line, which leaves a gap before the next drawn
        // point.
        if (!std::isfinite(y) || !std::isfinite(data.x[i])) {
            endLine();
            continue;
        }
        const Point p{plot.px(data.x[i]), plot.py(y)};
        // A new column closes the one before it and starts with this point as all four.
        if (p.x != column) {
            flush();
            column = p.x;
            first = low = high = last = p;
            continue;
        }
        // Pixel y grows downward, so low keeps the largest y (the smallest value) and high the
        // smallest y.
        if (p.y > low.y)
            low = p;
        if (p.y < high.y)
            high = p;
        last = p;
    }
    endLine();
}

// A label's width, erring wide: digits are wider than the font's average character.
int labelWidth(const std::string& text, const Canvas& canvas) {
    // A quarter wider than charWidth per byte, rounded up: "14:30" at 7 pixels is (175 + 3) / 4 =
    // 44.
    return (static_cast<int>(text.size()) * canvas.charWidth * 5 + 3) / 4;
}

}  // namespace

// ---- Axes -----------------------------------------------------------------------------------

Axis numberAxis(double low, double high, int maxTicks) {
    // Example: a single value of 50 gets a span of 10, giving 45 to 55; near zero the span is at
    // least 2.
    widen(low, high, std::max(2.0, std::fabs(std::isfinite(low) ? low : 0) * 0.2));
    const double step = niceStep((high - low) / std::max(1, maxTicks));
    return stepAxis(low, high, step, numberLabel);
}

Axis placeAxis(double low, double high, int maxTicks) {
    widen(low, high, 2);
    // The step is never below 1, so places get whole-number ticks.
    const double step = std::max(1.0, niceStep((high - low) / std::max(1, maxTicks)));
    return stepAxis(low, high, step, numberLabel);
}

Axis timeAxis(double low, double high, int maxTicks) {
    widen(low, high, 3600);
    const double span = high - low;
    maxTicks = std::max(1, maxTicks);
    // The first fixed step that cuts the span into at most maxTicks steps wins: three hours with
    // eight ticks passes over 900 s (12 steps) and takes 1800 s (6).
    for (const long long step : kFixedSteps)
        if (span / static_cast<double>(step) <= maxTicks)
            return fixedTimeAxis(low, high, step);
    if (span / static_cast<double>(kWeek) <= maxTicks)
        return fixedTimeAxis(low, high, kWeek);
    // Past a week per tick, months of an average 30.44 days are tried.
    for (const int months : {1, 2, 3, 6, 12})
        if (span / (months * 30.44 * 86400) <= maxTicks)
            return calendarTimeAxis(low, high, months);
    // Beyond a year, the years per tick are themselves made nice: a century over eight ticks is
    // 12.5, which becomes 20 years, or 240 months.
    const double years = niceStep(span / (365.25 * 86400) / maxTicks);
    return calendarTimeAxis(low, high, 12 * static_cast<int>(std::max(1.0, years)));
}

Scales scalesOf(const Data& data) {
    Scales scales;
    // Starting at infinity, data with no finite x leaves xLow infinite, which widen turns into a
    // default range.
    double xLow = std::numeric_limits<double>::infinity();
    double xHigh = -xLow;
    for (const double x : data.x) {
        if (std::isfinite(x)) {
            xLow = std::min(xLow, x);
            xHigh = std::max(xHigh, x);
        }
    }
    double yLow = std::numeric_limits<double>::infinity();
    double yHigh = -yLow;
    for (const Series& s : data.series) {
        for (const double y : s.y) {
            if (std::isfinite(y)) {
                yLow = std::min(yLow, y);
                yHigh = std::max(yHigh, y);
            }
        }
    }
    // x and y are checked apart: finite values in both, even on different batches, count as not
    // empty.
    scales.empty = !std::isfinite(xLow) || !std::isfinite(yLow);
    // About eight ticks fit across and six up; the picture thins labels that would overlap.
    scales.x = data.xKind == XKind::Time ? timeAxis(xLow, xHigh, 8) : placeAxis(xLow, xHigh, 8);
    scales.y = numberAxis(yLow, yHigh, 6);
    return scales;
}

Rgb seriesColour(int n) {
    static constexpr std::array<Rgb, 6> palette{
        Rgb{0, 90, 200},   Rgb{230, 130, 0}, Rgb{0, 150, 70},
        Rgb{140, 60, 170}, Rgb{0, 160, 180}, Rgb{120, 90, 40},
    };
    return palette[static_cast<std::size_t>(n) % palette.size()];
}

// ---- The picture ----------------------------------------------------------------------------

Picture draw(const Data& data, const Scales& scales, const Canvas& canvas) {
    Picture picture;
    picture.rects.push_back({0, 0, canvas.width, canvas.height, kBackground, true});

    // The margins come from the labels: the widest y label sets the left edge, and half of the
    // last x label, centred on its tick, sets the right.
    int yLabels = 0;
    for (const Tick& t : scales.y.ticks)
        yLabels = std::max(yLabels, labelWidth(t.label, canvas));
    int lastX = 0;
    if (!scales.x.ticks.empty())
        lastX = labelWidth(scales.x.ticks.back().label, canvas);

    Plot plot;
    plot.x = &scales.x;
    plot.y = &scales.y;
    plot.left = yLabels + kTickLength + canvas.charWidth;
    plot.top = canvas.lineHeight + canvas.lineHeight / 2;  // the legend above
    plot.right = canvas.width - std::max(canvas.charWidth, lastX / 2 + 2);
    // Below the plot sit the tick, the alarm strip with two pixels of space, and one line of x
    // labels.
    plot.bottom = canvas.height - canvas.lineHeight - kTickLength - kAlarmStrip - 2;
    if (plot.right - plot.left < 10 || plot.bottom - plot.top < 10)
        return picture;  // no room for a chart: the background only

    // The legend: each ticked column in its colour.
    int legendX = plot.left;
    for (std::size_t n = 0; n < data.series.size(); ++n) {
        const Rgb colour = seriesColour(static_cast<int>(n));
        // Each legend entry is a square half a line high followed by its name, with two characters
        // of space before the next entry.
        const int box = canvas.lineHeight / 2;
        picture.rects.push_back(
            {legendX, canvas.lineHeight / 2 - box / 2 + 1, box, box, colour, true});
        picture.texts.push_back({{legendX + box + 4, canvas.lineHeight / 2 + 1},
                                 Align::Left,
                                 data.series[n].name,
                                 kLabel});
        legendX += box + 4 + labelWidth(data.series[n].name, canvas) + 2 * canvas.charWidth;
    }

    // The grid and the tick labels. A label that would touch the one before it is left out;
    // its grid line stays.
    int labelEnd = std::numeric_limits<int>::min();
    for (const Tick& t : scales.x.ticks) {
        const int x = plot.px(t.value);
        picture.lines.push_back({{{x, plot.top}, {x, plot.bottom}}, kGrid});
        picture.lines.push_back({{{x, plot.bottom}, {x, plot.bottom + kTickLength}}, kFrame});
        const int half = labelWidth(t.label, canvas) / 2;
        // A label is drawn only when its left edge clears the last drawn label's right edge by
        // more than one character.
        if (x - half > labelEnd + canvas.charWidth) {
            picture.texts.push_back(
                {{x, plot.bottom + kTickLength + kAlarmStrip + 2 + canvas.lineHeight / 2},
                 Align::Centre,
                 t.label,
                 kLabel});
            labelEnd = x + half;
        }
    }
    int labelTop = std::numeric_limits<int>::max();
    for (const Tick& t : scales.y.ticks) {
        const int y = plot.py(t.value);
        picture.lines.push_back({{{plot.left, y}, {plot.right, y}}, kGrid});
        picture.lines.push_back({{{plot.left - kTickLength, y}, {plot.left, y}}, kFrame});
        // Y ticks run upward from the lowest value; labelTop is the top of the last drawn label,
        // and a new label is drawn only when its bottom lies above it.
        if (y + canvas.lineHeight / 2 < labelTop) {
            picture.texts.push_back(
                {{plot.left - kTickLength - 2, y}, Align::Right, t.label, kLabel});
            labelTop = y - canvas.lineHeight / 2;
        }
    }
    picture.rects.push_back({plot.left, plot.top, plot.right - plot.left + 1,
                             plot.bottom - plot.top + 1, kFrame, false});

    // The alarms: one mark per pixel column that holds a batch with an alarm, in the band
    // under the plot.
    int marked = std::numeric_limits<int>::min();
    const std::size_t n = std::min(data.x.size(), data.alarm.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!data.alarm[i] || !std::isfinite(data.x[i]))
            continue;
        const int x = plot.px(data.x[i]);
        // Consecutive batches in one pixel column get one mark; with x not falling, a column's
        // batches come together.
        if (x == marked)
            continue;
        picture.rects.push_back({x - 1, plot.bottom + 2, 3, kAlarmStrip, kAlarmColour, true});
        marked = x;
    }

    // With nothing to plot, the frame, grid and legend still appear, without lines.
    if (!scales.empty)
        for (std::size_t s = 0; s < data.series.size(); ++s)
            addSeriesLines(data, data.series[s], plot, seriesColour(static_cast<int>(s)), picture);
    return picture;
}

}  // namespace chart
