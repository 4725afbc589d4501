#pragma once

#include <span>
#include <string_view>

// The windows' layout as data: every control's place and size in twips (1/1440 inch),
// relative to its container, with its font (Arial) and its place in the keyboard focus order.
// A twip is 1/15 of a pixel at 96 dots per inch; each view scales pixels for the screen's DPI
// (Qt does so itself; Win32 multiplies by the monitor's DPI / 96). The names are those of
// Controls.h where the control is one the form speaks of.

inline constexpr int kTwipsPerPixel = 15;

// Pixels at 96 dots per inch, rounded to the nearest.
int twipsToPixels(int twips);

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Place {
    std::string_view name;
    std::string_view parent;  // a container named in the table, or "" for the client area
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int tabIndex = -1;     // -1: not in the focus order
    double pointSize = 0;  // Arial; 0: the container's font
    bool bold = false;
    bool italic = false;

    // The place in pixels at 96 dots per inch.
    PixelRect pixelRect() const;
};

// FrmMain. The two pages of SSTab1 lie over the whole tab control, so the places of their
// controls are relative to SSTab1 itself, tab row included. Containers come before what they
// hold; of the three stacked panels the last in the table lies on top.
inline constexpr int kMainClientWidth = 7320;
inline constexpr int kMainClientHeight = 4965;
inline constexpr double kMainPointSize = 8.25;
// What the client area grows by while LblRestoreNotice shows below the tabs.
inline constexpr int kRestoreNoticeStrip = 510;
inline constexpr int kTabRowHeight = 420;
inline constexpr std::string_view kBackupPage = "SSTab1Page0";
inline constexpr std::string_view kMixLogPage = "SSTab1Page1";
std::span<const Place> frmMainLayout();

// FrmHelp.
inline constexpr int kHelpClientWidth = 8970;
inline constexpr int kHelpClientHeight = 6795;
inline constexpr int kHelpBelowMainTop = 450;
std::span<const Place> frmHelpLayout();

// The row of `name` in `layout`; a name missing from the table is a programming error.
const Place& placeOf(std::span<const Place> layout, std::string_view name);
