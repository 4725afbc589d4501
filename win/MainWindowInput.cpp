// What the main window's controls, menus and keys report, forwarded to the form; the folder
// chooser's own handlers (a drive chosen, a folder opened, "New Folder").
#include "form/FormTexts.h"
#include "form/Keyboard.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/MainWindow.h"
#include "win/WideText.h"

#include <commctrl.h>

#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr UINT_PTR kNewFolderTimer = 2;

std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool isId(int id, Control c) {
    return id == controlId(c);
}

// One of the main window's push buttons (Back-Up, Stop, OK, ...), not an option button.
bool isPushButton(HWND hwnd) {
    wchar_t cls[16] = {};
    if (!hwnd || !::GetClassNameW(hwnd, cls, 16) || ::lstrcmpiW(cls, L"Button") != 0)
        return false;
    const LONG type = ::GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

void MainWindow::command(int id, int code) {
    if (!m_form)
        return;
    if (id == IDOK) {
        enterPressed(nullptr);
        return;
    }
    if (id == IDCANCEL) {
        escapePressed();
        return;
    }
    if (isId(id, Control::Drive1)) {
        if (code == CBN_SELCHANGE)
            Drive1_Change();
        return;
    }
    if (isId(id, Control::DirBackup)) {
        if (code == LBN_DBLCLK)
            DirBackup_DblClick();
        else if (code == LBN_SELCHANGE)
            DirBackup_SelChange();
        return;
    }
    if (code != BN_CLICKED)
        return;
    // STN_CLICKED, as a static reports a click, is BN_CLICKED's 0.
    if (isId(id, Control::LblStatus))
        m_form->LblStatus_Click();
    else if (isId(id, Control::OptionFull))
        m_form->OptionFull_Click();
    else if (isId(id, Control::OptionRecipe))
        m_form->OptionRecipe_Click();
    else if (isId(id, Control::CmdBackUp))
        m_form->CmdBackUp_Click();
    else if (isId(id, Control::CmdRestore))
        m_form->CmdRestore_Click();
    else if (isId(id, Control::CmdOK))
        m_form->CmdOK_Click(utf8FromWide(windowText(control(Control::TextNum))));
    else if (isId(id, Control::CmdCancel))
        m_form->CmdCancel_Click();
    else if (isId(id, Control::CmdMixLog))
        m_form->CmdMixLog_Click();
    else if (isId(id, Control::CmdViewBatches))
        m_form->CmdViewBatches_Click();
    else if (isId(id, Control::CmdStop))
        m_form->CmdStop_Click();
    else if (isId(id, Control::CmdNewDir))
        CmdNewDir_Click();
}

void MainWindow::menuCommand(int id) {
    if (!m_form)
        return;
    // A command for an item that is greyed out is not the user's: a menu sends none.
    const bool comItem = id >= kMnuComFirst && id < kMnuComFirst + kPortCount;
    const HMENU menu = comItem || isId(id, Control::MnuNetworkPort) ? m_comMenu
                       : isId(id, Control::MnuHelp)                 ? m_menuBar
                                                                    : m_optionsMenu;
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)))
        return;
    if (comItem)
        m_form->MnuCom_Click(id - kMnuComFirst);
    else if (isId(id, Control::MnuNetworkPort))
        m_form->MnuNetworkPort_Click();
    else if (isId(id, Control::MnuFastTransfers)) {
        // A check item: the click turns its mark over, then the form hears the new state.
        const bool checked = (state & MF_CHECKED) == 0;
        setChecked(Control::MnuFastTransfers, checked);
        m_form->MnuFastTransfers_Click(checked);
    } else if (isId(id, Control::MnuCompare))
        m_form->MnuCompare_Click();
    else if (isId(id, Control::MnuHelp))
        m_form->MnuHelp_Click();
    else if (isId(id, Control::MnuHistory))
        m_form->MnuHistory_Click();
    else if (isId(id, Control::MnuTidy))
        m_form->MnuTidy_Click();
}

void MainWindow::showPage(int index) {
    ::ShowWindow(named(index == 0 ? kBackupPage : kMixLogPage), SW_SHOW);
    ::ShowWindow(named(index == 0 ? kMixLogPage : kBackupPage), SW_HIDE);
}

// ---- The folder chooser ------------------------------------------------------------------

void MainWindow::Drive1_Change() {
    // The backup folder as it was, to go back to if the drive cannot be read.
    const fs::path before = m_dirBackup.path();
    // The folder last used on that drive, else its root.
    const fs::path drive = m_drive1.drive();
    const auto known = m_driveFolders.find(drive.wstring());
    const fs::path target = known != m_driveFolders.end() ? known->second : drive;
    if (m_dirBackup.setPath(target)) {
        m_driveFolders[drive.wstring()] = m_dirBackup.path();
        m_form->DirBackup_Change(m_dirBackup.path());
        return;
    }
    // It could not be read (a drive without a medium): say so and go back; the drive list
    // keeps showing that drive.
    showMessage(formtexts::kInvalidDirectory);
    m_dirBackup.setPath(before);
}

void MainWindow::DirBackup_DblClick() {
    if (!m_dirBackup.openSelected())
        return;
    m_driveFolders[DriveList::driveOf(m_dirBackup.path()).wstring()] = m_dirBackup.path();
    m_form->DirBackup_Change(m_dirBackup.path());
}

void MainWindow::DirBackup_SelChange() {
    // The highlighted folder is the backup folder, a single click as much as a double one.
    const fs::path folder = m_dirBackup.selected();
    if (!folder.empty())
        m_form->DirBackup_Change(folder);
}

void MainWindow::CmdNewDir_Click() {
    // Made inside the backup folder the line under the list shows; the form says why not.
    const fs::path created =
        m_form->CmdNewDir_Click(utf8FromWide(windowText(control(Control::TextNewDir))));
    if (created.empty())
        return;
    // A short pause while the window stays live, then the list shows it and opens it.
    m_newFolder = created;
    ::SetTimer(m_hwnd, kNewFolderTimer, static_cast<UINT>(m_newFolderPause.count()), nullptr);
}

void MainWindow::newFolderPauseEnded() {
    ::KillTimer(m_hwnd, kNewFolderTimer);
    const fs::path created = std::exchange(m_newFolder, {});
    m_dirBackup.refresh();
    if (!created.empty() && m_dirBackup.setPath(created)) {
        m_driveFolders[DriveList::driveOf(created).wstring()] = m_dirBackup.path();
        m_form->DirBackup_Change(m_dirBackup.path());
    }
}

// ---- Keys ----------------------------------------------------------------------------------

bool MainWindow::preTranslate(MSG& msg) {
    // Ctrl+Tab and Ctrl+PageDown show the next tab, Ctrl+Shift+Tab and Ctrl+PageUp the one
    // before, wherever the focus is in the main window (before the dialog manager takes Tab).
    if (msg.message == WM_KEYDOWN && m_hwnd && ::GetAncestor(msg.hwnd, GA_ROOT) == m_hwnd &&
        (msg.wParam == VK_TAB || msg.wParam == VK_NEXT || msg.wParam == VK_PRIOR) &&
        ::GetKeyState(VK_CONTROL) < 0) {
        const bool back =
            msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && ::GetKeyState(VK_SHIFT) < 0);
        const HWND tabs = control(Control::SSTab1);
        const int current = static_cast<int>(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
        const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        const int shown = switchedTab(current, back ? TabStep::Previous : TabStep::Next, count);
        ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(shown), 0);
        showPage(shown);
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
        // An open drop-down list closes first.
        const HWND focus = ::GetFocus();
        const bool dropped =
            focus == control(Control::Drive1) && ::SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0);
        if (m_help && root == m_help->handle()) {
            m_help->close();
            return true;
        }
        if (m_hwnd && root == m_hwnd && !dropped) {
            escapePressed();
            return true;
        }
    }
    // Enter in a text box, the folder list or on a button: the key's own window says which
    // button it presses (the dialog manager would ask for the focus, which a window in the
    // background does not have).
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && m_hwnd &&
        (msg.hwnd == control(Control::TextNum) || msg.hwnd == control(Control::TextNewDir) ||
         msg.hwnd == control(Control::DirBackup) ||
         (isPushButton(msg.hwnd) && ::GetAncestor(msg.hwnd, GA_ROOT) == m_hwnd))) {
        enterPressed(msg.hwnd);
        return true;
    }
    if (m_help && ::IsDialogMessageW(m_help->handle(), &msg))
        return true;
    // A batch window: Tab between its controls, Enter applies its filter, Esc closes it.
    if (const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT); root && root != m_hwnd) {
        wchar_t cls[64] = {};
        ::GetClassNameW(root, cls, static_cast<int>(std::size(cls)));
        if (lstrcmpW(cls, kBatchWindowClass) == 0 && ::IsDialogMessageW(root, &msg))
            return true;
    }
    return m_hwnd && ::IsDialogMessageW(m_hwnd, &msg);
}

void MainWindow::enterPressed(HWND target) {
    // The button that goes with the box being typed in; in the folder list, the highlighted
    // folder opens. A focused button is pressed by the dialog manager itself.
    const HWND focus = target ? target : ::GetFocus();
    auto press = [](HWND button) {
        if (::IsWindowEnabled(button) && ::IsWindowVisible(button))
            ::SendMessageW(button, BM_CLICK, 0, 0);
    };
    // A button with the focus is pressed by Enter as by Space.
    if (isPushButton(focus))
        press(focus);
    else if (focus == control(Control::TextNum))
        press(control(Control::CmdOK));
    else if (focus == control(Control::TextNewDir))
        press(control(Control::CmdNewDir));
    else if (focus == control(Control::DirBackup))
        DirBackup_DblClick();
}

void MainWindow::escapePressed() {
    // Esc presses Stop while a transfer runs.
    if (m_form->transferRunning()) {
        m_form->Form_Escape();
        return;
    }
    // Else it leaves the recipe-number panel as its Cancel does.
    const HWND panel = control(Control::FrameRecNum);
    if (::IsWindowVisible(panel) && ::IsWindowVisible(named(kBackupPage)) &&
        !::IsWindowVisible(control(Control::FrameFullInfo)))
        m_form->CmdCancel_Click();
}

// ---- The status line -----------------------------------------------------------------------

void MainWindow::drawStatus(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT box = item.rcItem;
    ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_HIGHLIGHTTEXT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(
        dc, m_statusTone == StatusTone::Alert ? RGB(255, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT));
    const Place& place = placeOf(frmMainLayout(), "LblStatus");
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    const UINT flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    // Always in the label's own size: the form has fitted the text to the box (statusBox).
    ::SelectObject(dc, m_fonts->arial(place.pointSize, place.bold, place.italic));
    RECT needed{0, 0, width, 0};
    ::DrawTextW(dc, m_status.c_str(), static_cast<int>(m_status.size()), &needed,
                flags | DT_CALCRECT);
    // Centred up and down as well.
    RECT text = box;
    if (needed.bottom < height)
        text.top += (height - needed.bottom) / 2;
    ::DrawTextW(dc, m_status.c_str(), static_cast<int>(m_status.size()), &text,
                flags | DT_EDITCONTROL);
}
