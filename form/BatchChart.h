#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The chart above the batch table, without a toolkit: from the batches' x values (each
// batch's time, or its place in the table) and the values of the columns the user ticked, the
// axes' ranges, nice tick values with their labels, and the picture in plain primitives —
// rectangles, lines and texts in pixels — that a window only draws (QPainter, GDI). Both
// windows draw the same picture. Thread: any; nothing here is shared.

namespace chart {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What the x values are.
enum class XKind {
    Time,   // seconds since 1970-01-01 00:00 of the plant's own clock (no time zone)
    Place,  // the batch's place, 1 for the first
};

// One ticked column: its name (UTF-8) and one value per batch, NaN where the batch has none.
struct Series {
    std::string name;
    std::vector<double> y;
};

// What the chart shows: every vector holds one entry per batch, in the order to draw them (x
// not falling). A batch without a value in a series leaves a gap in that series' line.
struct Data {
    XKind xKind = XKind::Place;
    std::vector<double> x;
    std::vector<bool> alarm;  // the batch had an alarm: a mark under it
    std::vector<Series> series;
};

struct Tick {
    double value = 0;
    std::string label;
};

// An axis: the range it spans, which holds every value, and its ticks within it.
struct Axis {
    double low = 0;
    double high = 1;
    std::vector<Tick> ticks;
};

// Ticks at 1, 2 or 5 times a power of ten, at most about `maxTicks` of them, over a range
// widened to whole steps; an empty or one-valued range still gets a span.
Axis numberAxis(double low, double high, int maxTicks);
// Whole numbers only (places).
Axis placeAxis(double low, double high, int maxTicks);
// Ticks on whole seconds, minutes, hours, days, months or years, labelled "14:30",
// "17/12 14:30", "17/12/2026", "12/2026" or "2026" as the step asks.
Axis timeAxis(double low, double high, int maxTicks);

// The axes of the data, found once; the picture maps through them.
struct Scales {
    Axis x;
    Axis y;
    bool empty = true;  // nothing to plot: no batch, or no value in any ticked series
};
Scales scalesOf(const Data& data);

// The drawing primitives, in pixels from the top left of the chart's area.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Rgb colour;
    bool filled = true;  // else its outline only, one pixel wide
};
struct Line {
    std::vector<Point> points;  // joined in order
    Rgb colour;
};
enum class Align { Left, Centre, Right };
struct Text {
    Point at;  // the text's vertical middle at at.y; its left edge, centre or right edge at at.x
    Align align = Align::Left;
    std::string text;  // UTF-8
    Rgb colour;
};
// Drawn in this order: the rectangles, then the lines, then the texts.
struct Picture {
    std::vector<Rect> rects;
    std::vector<Line> lines;
    std::vector<Text> texts;
};

// The size of the area and of the window's font, so that the labels get room.
struct Canvas {
    int width = 0;
    int height = 0;
    int charWidth = 7;    // an average character
    int lineHeight = 14;  // one line of text
};

inline constexpr Rgb kAlarmColour{220, 0, 0};
// The colour of the n-th ticked series.
Rgb seriesColour(int n);

// The picture of `data` on `canvas`. A line has at most four points per pixel column however
// many batches fall there, so a year of batches draws as fast as a day's.
Picture draw(const Data& data, const Scales& scales, const Canvas& canvas);

}  // namespace chart
