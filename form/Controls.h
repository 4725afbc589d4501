#pragma once

#include <optional>
#include <string_view>

// The main window's controls, named as the window names them, shared by every view of the
// form: the form says which control it means by these, a view maps each to its own widget or
// window handle. Menus and menu items are controls too. A view ignores a control it does not
// have. New controls are added at the end, so a value never changes meaning.
enum class Control {
    LblStatus,
    SSTab1,
    // Tab "Backup/Restore"
    OptionFull,
    OptionRecipe,
    Label5,
    Drive1,
    DirBackup,
    TextNewDir,
    CmdNewDir,
    CmdBackUp,
    CmdRestore,
    // The three panels stacked at one place, and what lies on them.
    FrameFullInfo,
    FrameRecNum,
    FrameRecipeInfo,
    Label2,
    Label3,
    Label4,
    Label9,
    Label6,
    TextNum,
    CmdOK,
    CmdCancel,
    Label7,
    Label1,
    // Tab "Mix Log"
    Frame3,
    Label8,
    LblMixLogFile,
    CmdMixLog,
    // Menus. The ten "Com n" items are set all together (FormView::showPortMenu).
    MnuComPort,
    MnuOptions,
    MnuFastTransfers,
    MnuCompare,
    MnuHelp,
    // Tab "Backup/Restore": what stops the running transfer, and the current backup folder.
    CmdStop,
    LblBackupFolder,
    // Options: the backup folder's earlier sets.
    MnuHistory,
    // "Network port…", the last item of the "Com Port" menu.
    MnuNetworkPort,
    // Tab "Mix Log": the batches of the log file in a window of their own.
    CmdViewBatches,
    // The main window itself: its caption (FormView::setText).
    FrmMain,
    // Options: the "Incomplete backup …" folders of the backup folder, to be tidied away.
    MnuTidy,
    // Below the tabs, only while a Full restore is unfinished: the controller must be switched
    // off and on (FormView::showRestoreNotice).
    LblRestoreNotice,
};

inline constexpr int kControlCount = static_cast<int>(Control::LblRestoreNotice) + 1;

// The control's name ("CmdBackUp"): the object name of a Qt widget, the key of the layout table.
std::string_view controlName(Control control);
// The control of that name, if there is one.
std::optional<Control> controlNamed(std::string_view name);
