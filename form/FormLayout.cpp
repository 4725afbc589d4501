/*
 * Holds the main and help windows' layouts as constant tables of Place rows, each in twips
 * relative to its parent, and turns those places into pixels at 96 dots per inch. A view walks
 * frmMainLayout() or frmHelpLayout() in order, so a container is built before what it holds, and
 * of the three stacked panels the one listed last ends up on top. placeOf() finds one row by name.
 * Rows that give fewer fields keep Place's defaults: for example, Label5 has tab index 27, point
 * size 0 (the container's font) and is not bold.
 */
#include "form/FormLayout.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// clang-format off
constexpr std::array kMain{
    //     name               parent         left   top  width height tab   pt    bold   italic
    Place{"LblStatus",        "",             120,    0, 7095,  375,  5,  9.0,  true,  false},
    Place{"SSTab1",           "",               0,  480, 7335, 4485,  0,  8.25, false, false},
    // Below the tabs, in a strip the window grows by while it shows (kRestoreNoticeStrip).
    Place{"LblRestoreNotice", "",             120, 5010, 7095,  420, -1,  8.25, true,  false},
    Place{kBackupPage,        "SSTab1",         0,    0, 7335, 4485},
    Place{kMixLogPage,        "SSTab1",         0,    0, 7335, 4485},

    Place{"OptionFull",       kBackupPage,    480,  480, 2292,  252, 19,  9.0,  true,  false},
    Place{"OptionRecipe",     kBackupPage,    480,  840, 2412,  252, 20,  9.0,  true,  false},
    Place{"Label5",           kBackupPage,    240, 1500, 3375,  495, 27},
    Place{"Drive1",           kBackupPage,    240, 2040, 3132,  330, 25},
    Place{"DirBackup",        kBackupPage,    240, 2400, 3135, 1290, 21},
    Place{"TextNewDir",       kBackupPage,    240, 3840, 1935,  315, 26},
    Place{"CmdNewDir",        kBackupPage,   2280, 3840, 1095,  288, 24},
    Place{"CmdBackUp",        kBackupPage,   4680, 2880, 1455,  372, 22,  8.25, true,  false},
    Place{"CmdRestore",       kBackupPage,   4680, 3480, 1455,  372, 23,  8.25, true,  false},
    Place{"CmdStop",          kBackupPage,   6240, 3180,  975,  372, 28,  8.25, true,  false},
    Place{"LblBackupFolder",  kBackupPage,    240, 4170, 6975,  240, 29},
    // Declared back to front: the last one built lies on top.
    Place{"FrameRecipeInfo",  kBackupPage,   3600,  360, 3612, 2175, 16,  7.5},
    Place{"FrameRecNum",      kBackupPage,   3600,  360, 3612, 2175, 10,  7.5},
    Place{"FrameFullInfo",    kBackupPage,   3600,  360, 3612, 2175,  6,  7.5},

    Place{"Label2",           "FrameFullInfo",  240,  240, 3135,  495,  7},
    Place{"Label3",           "FrameFullInfo",  240,  840, 3135,  495,  8},
    Place{"Label4",           "FrameFullInfo",  240, 1200, 3135,  855,  9},
    Place{"Label9",           "FrameRecNum",    240,  240, 2535,  615, 15},
    Place{"Label6",           "FrameRecNum",    240,  840, 3015,  615, 14},
    Place{"TextNum",          "FrameRecNum",   2880,  360,  432,  300, 13, 10.5, true,  false},
    Place{"CmdOK",            "FrameRecNum",   1080, 1680,  495,  375, 12},
    Place{"CmdCancel",        "FrameRecNum",   1680, 1680,  855,  375, 11},
    Place{"Label7",           "FrameRecipeInfo", 240, 240, 3135,  495, 17},
    Place{"Label1",           "FrameRecipeInfo", 240, 840, 3135, 1095, 18},

    Place{"Frame3",           kMixLogPage,    960,  960, 5295, 2295,  1,  9.0,  true,  true},
    Place{"Label8",           "Frame3",        360,  420,  735,  255,  4,  7.5,  true,  false},
    Place{"LblMixLogFile",    "Frame3",       1200,  420, 3855,  735,  3,  7.5,  false, false},
    Place{"CmdMixLog",        "Frame3",       1560, 1680, 2055,  372,  2,  7.5,  true,  false},
    Place{"CmdViewBatches",   "Frame3",       3720, 1680, 1455,  372, 30,  7.5,  true,  false},
};

// A single row: the help text fills the help window, with a 120-twip margin and first place in the
// focus order.
constexpr std::array kHelp{
    Place{"TextHelp",         "",              120,  120, 8775, 6615,  0},
};
// clang-format on

}  // namespace

// Each value is divided by 15 and rounded to the nearest whole pixel, halves away from zero. For
// example, OptionFull's width of 2292 twips is 152.8, which gives 153 pixels, and its height of
// 252 twips is 16.8, which gives 17.
int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

// Each of the four fields is rounded on its own, so a right edge built from the rounded left and
// width can be one pixel off the rounded twip sum.
PixelRect Place::pixelRect() const {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The span views a static constexpr table, so it stays valid for the whole run.
std::span<const Place> frmMainLayout() {
    return kMain;
}

std::span<const Place> frmHelpLayout() {
    return kHelp;
}

// A linear search that returns the first row with this exact name. If the name is absent, the
// program is terminated rather than given a row.
const Place& placeOf(std::span<const Place> layout, std::string_view name) {
    for (const Place& p : layout)
        if (p.name == name)
            return p;
    std::abort();
}
