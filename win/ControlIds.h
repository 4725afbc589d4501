#pragma once

#include "form/Controls.h"

#include <windows.h>

// The identifiers of korvane-utility.exe's controls, menu items and private messages. The
// window uses them to tell its controls apart; the UI test (tests/win) uses the same values to
// find a control (GetDlgItem on its container) and to choose a menu item (WM_COMMAND), since
// one process cannot read another's menus.

// A control's child-window identifier, and a menu item's command: this base plus its Control.
inline constexpr int kControlIdBase = 1000;
inline constexpr int controlId(Control control) {
    return kControlIdBase + static_cast<int>(control);
}
// The "Com n" items of the "Com Port" menu: this plus n - 1.
inline constexpr int kMnuComFirst = 1100;

// The pages of the tab control ("Backup/Restore", "Mix Log"): these identifiers, children of
// SSTab1; the controls of a page are the page's children, those of a panel the panel's.
inline constexpr int kPageIdFirst = 1200;

// Window classes, so that a test can find the windows.
inline constexpr wchar_t kMainWindowClass[] = L"KorvaneUtilityMain";
inline constexpr wchar_t kHelpWindowClass[] = L"KorvaneUtilityHelp";
inline constexpr wchar_t kHistoryWindowClass[] = L"KorvaneUtilityHistory";

// The History window's list and buttons (children of that window).
inline constexpr int kHistoryListId = 1300;
inline constexpr int kShowDifferencesId = 1301;
inline constexpr int kCompareVersionId = 1302;
inline constexpr int kRestoreVersionId = 1303;

// The batch window ("View batches…"), its chart and its children.
inline constexpr wchar_t kBatchWindowClass[] = L"KorvaneUtilityBatches";
inline constexpr wchar_t kBatchChartClass[] = L"KorvaneUtilityBatchChart";
inline constexpr int kBatchListId = 1400;
inline constexpr int kBatchFromId = 1401;
inline constexpr int kBatchToId = 1402;
inline constexpr int kBatchRecipeId = 1403;
inline constexpr int kBatchApplyId = 1404;
inline constexpr int kBatchExportId = 1405;
inline constexpr int kBatchSummaryId = 1406;
inline constexpr int kBatchNoteId = 1407;
inline constexpr int kBatchChartId = 1408;
// The chart's check box for a column: this plus the column's index.
inline constexpr int kBatchTickFirst = 1450;

// Window properties of the main window, for those who watch it from outside (the UI test):
// set to 1 once the port has been chosen (or none found), and the number of transfers ended.
inline constexpr wchar_t kStartUpDoneProperty[] = L"KorvaneStartUpDone";
inline constexpr wchar_t kTransfersEndedProperty[] = L"KorvaneTransfersEnded";

// Private messages of the main window.
inline constexpr UINT kRunPostedCall = WM_APP + 1;  // lParam: a heap std::function<void()>
inline constexpr UINT kWindowPainted = WM_APP + 2;
