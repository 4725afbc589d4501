/*
 * Maps each Control to its name and back through one table indexed by the enum's value, so the
 * table must list the names in exactly the enum's order and gain new names only at its end.
 */
#include "form/Controls.h"

#include <array>

namespace {

// In the order of the enum.
constexpr std::array<std::string_view, kControlCount> kNames{
    "LblStatus",        "SSTab1",           "OptionFull",
    "OptionRecipe",     "Label5",           "Drive1",
    "DirBackup",        "TextNewDir",       "CmdNewDir",
    "CmdBackUp",        "CmdRestore",       "FrameFullInfo",
    "FrameRecNum",      "FrameRecipeInfo",  "Label2",
    "Label3",           "Label4",           "Label9",
    "Label6",           "TextNum",          "CmdOK",
    "CmdCancel",        "Label7",           "Label1",
    "Frame3",           "Label8",           "LblMixLogFile",
    "CmdMixLog",        "MnuComPort",       "MnuOptions",
    "MnuFastTransfers", "MnuCompare",       "MnuHelp",
    "CmdStop",          "LblBackupFolder",  "MnuHistory",
    "MnuNetworkPort",   "CmdViewBatches",   "FrmMain",
    "MnuTidy",          "LblRestoreNotice",
};

}  // namespace

// Indexes the table directly, so `control` must lie between zero and kControlCount − 1.
std::string_view controlName(Control control) {
    return kNames[static_cast<std::size_t>(control)];
}

std::optional<Control> controlNamed(std::string_view name) {
    // A linear scan where the first equal name wins; "CmdBackUp" sits at index 9 and comes back as
    // Control::CmdBackUp, and an unknown name gives nullopt.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name)
            return static_cast<Control>(i);
    return std::nullopt;
}
