#include "win/MainWindow.h"

#include "form/FormTexts.h"
#include "form/Keyboard.h"
#include "win/BatchWindow.h"
#include "win/Container.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/FileDialog.h"
#include "win/ResourceIds.h"
#include "win/StatusDetailsDialog.h"
#include "win/TextLineDialog.h"
#include "win/TidyDialog.h"
#include "win/WideText.h"
#include "win/WindowClass.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

DWORD mainWindowStyle();  // MainWindowBuild.cpp

namespace {

constexpr UINT_PTR kDotsTimer = 1;
constexpr UINT_PTR kNewFolderTimer = 2;
constexpr UINT kDropClosedHelp = WM_APP + 3;
constexpr UINT kDropClosedHistory = WM_APP + 4;

const std::wstring& messageCaption() {
    static const std::wstring caption = wideFromUtf8(formtexts::kMessageCaption);
    return caption;
}

UINT iconFlag(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Question:
            return MB_ICONQUESTION;
        case BoxIcon::Critical:
            return MB_ICONERROR;
        case BoxIcon::None:
            break;
    }
    return 0;
}

// The box a question is being asked in: MessageBoxW makes its window and does not return
// before the box has gone, so the window is caught as it is made (a hook on this thread for
// the length of one ask), under the question's id. Boxes asked while another is up (the
// window's messages keep running under a modal box) each catch their own.
struct BoxCatch {
    int questionId = 0;
    HHOOK hook = nullptr;  // unhooked once the box has been caught
    std::map<int, HWND>* boxes = nullptr;
};
thread_local BoxCatch* t_catching = nullptr;

LRESULT CALLBACK catchBox(int code, WPARAM wParam, LPARAM lParam) {
    BoxCatch* catching = t_catching;
    if (code == HCBT_CREATEWND && catching) {
        const auto hwnd = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        ::GetClassNameW(hwnd, cls, static_cast<int>(std::size(cls)));
        if (lstrcmpW(cls, L"#32770") == 0) {
            // The first dialog window made in the ask is its box; nothing later is.
            (*catching->boxes)[catching->questionId] = hwnd;
            t_catching = nullptr;
            ::UnhookWindowsHookEx(catching->hook);
            catching->hook = nullptr;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void MainWindow::registerClasses(HINSTANCE instance) {
    registerTopWindowClass(instance, kMainWindowClass, windowProc, IDI_KORVANE);
    registerContainerClass(instance);
    HelpWindow::registerClass(instance);
    HistoryWindow::registerClass(instance);
    BatchWindow::registerClasses(instance);
}

MainWindow::MainWindow(HINSTANCE instance, FormSetup setup) : m_instance(instance) {
    m_newFolderPause = setup.timing.newFolderPause;
    // The window, still hidden, with the caption it has until it is loaded.
    m_hwnd =
        ::CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass,
                          wideFromUtf8(formtexts::kInitialCaption).c_str(), mainWindowStyle(),
                          CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    m_dpi = dpiOf(m_hwnd);
    buildControls();
    buildMenus();
    applyLayout();
    // All three panels visible, the Full instructions in front, "Full" selected.
    ::SendMessageW(control(Control::OptionFull), BM_SETCHECK, BST_CHECKED, 0);

    m_form = std::make_unique<Form>(*this, std::move(setup));
    setCaptions();
    // The working folder is the backup folder from the start; the lists show it once the
    // window has been painted (reading folders and drives would only delay the first paint).
    std::error_code ec;
    // The folder used last, while it is still there; else the working folder.
    m_startFolder = m_form->startFolder(fs::current_path(ec));
    m_form->DirBackup_Change(m_startFolder);
    m_form->Form_Load();

    // Sized, centred, captioned and shown; the port is chosen once it has been painted.
    centreOnScreen();
    // Centred where it now is: its monitor may have another DPI than the one it was made on.
    if (const UINT dpi = dpiOf(m_hwnd); dpi != m_dpi) {
        m_dpi = dpi;
        applyLayout();
        centreOnScreen();
    }
    ::SetWindowTextW(m_hwnd, wideFromUtf8(m_form->windowTitle()).c_str());
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::UpdateWindow(m_hwnd);
    ::SetFocus(control(Control::OptionFull));
    ::PostMessageW(m_hwnd, kWindowPainted, 0, 0);
}

void MainWindow::fillFolderLists() {
    // The folder list opens on the working folder, the drive list on its drive.
    m_dirBackup.setPath(m_startFolder);
    m_drive1.showDriveOf(m_dirBackup.path());
    m_driveFolders[DriveList::driveOf(m_dirBackup.path()).wstring()] = m_dirBackup.path();
    // The list may name the folder otherwise (its own spelling of the path).
    if (m_form && m_dirBackup.path() != m_startFolder)
        m_form->DirBackup_Change(m_dirBackup.path());
}

MainWindow::~MainWindow() {
    if (m_hwnd)
        ::DestroyWindow(m_hwnd);
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowOwner(hwnd, message, lParam, &MainWindow::m_hwnd);
    return self ? self->handle(message, wParam, lParam)
                : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunPostedCall: {
            const std::unique_ptr<std::function<void()>> call(
                reinterpret_cast<std::function<void()>*>(lParam));
            (*call)();
            return 0;
        }
        case kWindowPainted:
            fillFolderLists();
            if (m_form)
                m_form->WindowPainted();
            return 0;
        case kDropClosedHistory:
            m_closedHistory.reset();
            return 0;
        case kDropClosedHelp:
            m_closedHelp.reset();
            return 0;
        case WM_COMMAND:
            // Enter and Esc as the dialog manager reports them (IDOK, IDCANCEL), before menus.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
                command(LOWORD(wParam), HIWORD(wParam));
            else if (lParam == 0 && HIWORD(wParam) == 0)
                menuCommand(LOWORD(wParam));
            else
                command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == control(Control::SSTab1) && header->code == TCN_SELCHANGE)
                showPage(static_cast<int>(::SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wParam) == m_comMenu && m_form)
                m_form->MnuComPort_AboutToShow();
            return 0;
        case WM_TIMER:
            if (wParam == kDotsTimer && m_form)
                m_form->Timer1_Timer();
            else if (wParam == kNewFolderTimer)
                newFolderPauseEnded();
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.hwndItem == control(Control::LblStatus))
                drawStatus(item);
            else if (item.hwndItem == control(Control::DirBackup))
                m_dirBackup.draw(item, m_dpi);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            // The unfinished-restore notice is red, as an alert on the status line is.
            const bool notice =
                reinterpret_cast<HWND>(lParam) == control(Control::LblRestoreNotice);
            ::SetTextColor(dc, notice ? RGB(255, 0, 0) : ::GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED: {
            m_dpi = HIWORD(wParam);
            applyLayout();
            if (m_form)
                m_form->StatusBox_Resize();
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            const SIZE size = outer();
            ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // A running transfer is stopped only if the user says so; the form then closes the
            // window itself once it has ended.
            if (!m_form || m_form->Form_QueryUnload())
                ::DestroyWindow(m_hwnd);
            return 0;
        case WM_DESTROY: {
            ::KillTimer(m_hwnd, kDotsTimer);
            ::KillTimer(m_hwnd, kNewFolderTimer);
            // The form goes first: it stops the link thread, which then posts nothing more.
            m_form.reset();
            MSG pending;
            while (::PeekMessageW(&pending, m_hwnd, kRunPostedCall, kRunPostedCall, PM_REMOVE))
                delete reinterpret_cast<std::function<void()>*>(pending.lParam);
            ::RemovePropW(m_hwnd, kStartUpDoneProperty);
            ::RemovePropW(m_hwnd, kTransfersEndedProperty);
            releaseWindowOwner(m_hwnd);
            // The program ends when the help window has gone too.
            if (!m_help)
                ::PostQuitMessage(0);
            return 0;
        }
        default:
            return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}

// ---- FormView ---------------------------------------------------------------------------

void MainWindow::post(std::function<void()> call) {
    auto* heap = new std::function<void()>(std::move(call));
    if (!::PostMessageW(m_hwnd, kRunPostedCall, 0, reinterpret_cast<LPARAM>(heap)))
        delete heap;  // the window has gone
}

void MainWindow::setStatus(const std::string& text, StatusTone tone) {
    m_status = wideFromUtf8(text);
    m_statusTone = tone;
    const HWND label = control(Control::LblStatus);
    ::SetWindowTextW(label, m_status.c_str());
    ::InvalidateRect(label, nullptr, TRUE);
}

StatusBox MainWindow::statusBox() const {
    const HWND label = control(Control::LblStatus);
    RECT client{};
    if (!label || !::GetClientRect(label, &client))
        return {};
    const Place& place = placeOf(frmMainLayout(), "LblStatus");
    const HFONT font = m_fonts->arial(place.pointSize, place.bold, place.italic);
    // The label's font, as drawStatus draws in it.
    const auto measure = [label, font](std::string_view text, TEXTMETRICW* metrics) {
        const HDC dc = ::GetDC(label);
        const HGDIOBJ old = ::SelectObject(dc, font);
        const std::wstring wide = wideFromUtf8(std::string(text));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        if (metrics)
            ::GetTextMetricsW(dc, metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(label, dc);
        return static_cast<int>(size.cx);
    };
    TEXTMETRICW metrics{};
    measure("", &metrics);
    StatusBox box;
    box.width = [measure](std::string_view text) { return measure(text, nullptr); };
    box.boxWidth = client.right - client.left;
    box.lines = std::max(
        1, static_cast<int>((client.bottom - client.top) / std::max<LONG>(1, metrics.tmHeight)));
    return box;
}

void MainWindow::setStatusTip(const std::string& text, bool) {
    const HWND label = control(Control::LblStatus);
    std::wstring whole = wideFromUtf8(text);
    // The label's own text is the whole status (what a screen reader reads); the drawing is
    // the fitted one.
    ::SetWindowTextW(label, whole.c_str());
    if (!m_statusTip) {
        m_statusTip =
            ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, m_hwnd, nullptr, m_instance, nullptr);
        if (!m_statusTip)
            return;
        ::SendMessageW(m_statusTip, TTM_SETMAXTIPWIDTH, 0, 480);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(label);
        tool.lpszText = whole.data();
        ::SendMessageW(m_statusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    tool.lpszText = whole.data();
    ::SendMessageW(m_statusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::showStatusDetails(const std::string& text) {
    ::showStatusDetails(m_hwnd, wideFromUtf8(formtexts::kStatusDetailsCaption), wideFromUtf8(text),
                        wideFromUtf8(formtexts::kCopy), wideFromUtf8(formtexts::kClose));
}

void MainWindow::showRestoreNotice(const std::string& text) {
    const HWND notice = control(Control::LblRestoreNotice);
    ::SetWindowTextW(notice, wideFromUtf8(text).c_str());
    m_restoreNoticeShown = !text.empty();
    ::ShowWindow(notice, m_restoreNoticeShown ? SW_SHOWNA : SW_HIDE);
    // The window grows by the notice's strip, or gives it back; it stays where it is.
    const SIZE size = outer();
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::startDots(std::chrono::milliseconds interval) {
    ::SetTimer(m_hwnd, kDotsTimer, static_cast<UINT>(interval.count()), nullptr);
}

void MainWindow::stopDots() {
    ::KillTimer(m_hwnd, kDotsTimer);
}

void MainWindow::focus(Control c) {
    if (const HWND hwnd = control(c))
        ::SetFocus(hwnd);
}

void MainWindow::setEnabled(Control c, bool enabled) {
    const UINT state = enabled ? MF_ENABLED : MF_GRAYED;
    switch (c) {
        case Control::MnuComPort:
            ::EnableMenuItem(m_menuBar, 0, MF_BYPOSITION | state);
            ::DrawMenuBar(m_hwnd);
            return;
        case Control::MnuOptions:
            ::EnableMenuItem(m_menuBar, 1, MF_BYPOSITION | state);
            ::DrawMenuBar(m_hwnd);
            return;
        case Control::MnuHelp:
            ::EnableMenuItem(m_menuBar, controlId(c), MF_BYCOMMAND | state);
            ::DrawMenuBar(m_hwnd);
            return;
        case Control::MnuFastTransfers:
        case Control::MnuCompare:
        case Control::MnuHistory:
        case Control::MnuTidy:
            ::EnableMenuItem(m_optionsMenu, controlId(c), MF_BYCOMMAND | state);
            return;
        case Control::MnuNetworkPort:
            ::EnableMenuItem(m_comMenu, controlId(c), MF_BYCOMMAND | state);
            return;
        default:
            if (const HWND hwnd = control(c))
                ::EnableWindow(hwnd, enabled);
    }
}

void MainWindow::setChecked(Control c, bool checked) {
    if (c == Control::MnuFastTransfers || c == Control::MnuNetworkPort) {
        ::CheckMenuItem(c == Control::MnuNetworkPort ? m_comMenu : m_optionsMenu, controlId(c),
                        MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    if (c != Control::OptionFull && c != Control::OptionRecipe)
        return;
    const Control other = c == Control::OptionFull ? Control::OptionRecipe : Control::OptionFull;
    ::SendMessageW(control(c), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (checked)
        ::SendMessageW(control(other), BM_SETCHECK, BST_UNCHECKED, 0);
}

void MainWindow::setText(Control c, const std::string& text) {
    if (c == Control::FrmMain)
        ::SetWindowTextW(m_hwnd, wideFromUtf8(text).c_str());
    else if (const HWND hwnd = control(c))
        ::SetWindowTextW(hwnd, wideFromUtf8(text).c_str());
}

void MainWindow::showPanel(Control panel) {
    for (const Control c : {Control::FrameFullInfo, Control::FrameRecNum, Control::FrameRecipeInfo})
        if (c != panel)
            ::ShowWindow(control(c), SW_HIDE);
    ::ShowWindow(control(panel), SW_SHOW);
}

void MainWindow::showPortMenu(const PortMenu& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto id = static_cast<UINT>(kMnuComFirst + static_cast<int>(i));
        const std::wstring caption = wideFromUtf8(items[i].caption);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING | MIIM_STATE;
        info.dwTypeData = const_cast<wchar_t*>(caption.c_str());
        info.fState = (items[i].enabled ? MFS_ENABLED : MFS_GRAYED) |
                      (items[i].checked ? MFS_CHECKED : MFS_UNCHECKED);
        ::SetMenuItemInfoW(m_comMenu, id, FALSE, &info);
    }
}

void MainWindow::showMessage(const std::string& text) {
    ::MessageBoxW(m_hwnd, withCrLf(wideFromUtf8(text)).c_str(), messageCaption().c_str(), MB_OK);
}

namespace {

// MessageBoxW's OK has no access key of its own: a hook on this thread marks it ("&OK", so
// Alt+O answers OK) in the next box that comes up, then takes itself off.
thread_local HHOOK t_okHook = nullptr;

LRESULT CALLBACK markOkKey(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        ::GetClassNameW(box, cls, static_cast<int>(std::size(cls)));
        if (lstrcmpW(cls, L"#32770") == 0 && ::GetDlgItem(box, IDOK)) {
            ::SetDlgItemTextW(box, IDOK, wideFromUtf8(questionOkCaption()).c_str());
            const HHOOK hook = std::exchange(t_okHook, nullptr);
            const LRESULT next = ::CallNextHookEx(hook, code, wParam, lParam);
            ::UnhookWindowsHookEx(hook);
            return next;
        }
    }
    return ::CallNextHookEx(t_okHook, code, wParam, lParam);
}

}  // namespace

void MainWindow::ask(const Question& question, std::function<void(bool ok)> answered) {
    if (!t_okHook)
        t_okHook = ::SetWindowsHookExW(WH_CBT, markOkKey, nullptr, ::GetCurrentThreadId());
    BoxCatch catching{question.id, nullptr, &m_questionBoxes};
    t_catching = &catching;
    catching.hook = ::SetWindowsHookExW(WH_CBT, catchBox, nullptr, ::GetCurrentThreadId());
    const int pressed = ::MessageBoxW(m_hwnd, withCrLf(wideFromUtf8(question.text)).c_str(),
                                      messageCaption().c_str(),
                                      MB_OKCANCEL | MB_DEFBUTTON2 | iconFlag(question.icon));
    // A box that never came up leaves no hook behind.
    if (t_okHook)
        ::UnhookWindowsHookEx(std::exchange(t_okHook, nullptr));
    if (catching.hook)
        ::UnhookWindowsHookEx(catching.hook);
    if (t_catching == &catching)
        t_catching = nullptr;
    m_questionBoxes.erase(question.id);
    answered(pressed == IDOK);
}

void MainWindow::withdraw(int questionId) {
    const auto box = m_questionBoxes.find(questionId);
    if (questionId == 0 || box == m_questionBoxes.end() || !::IsWindow(box->second))
        return;
    // As if Cancel had been pressed: the box's MessageBoxW returns IDCANCEL.
    ::PostMessageW(box->second, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void MainWindow::askTidy(const std::vector<TidyRow>& rows,
                         std::function<void(std::optional<std::vector<int>> ticked)> chosen) {
    chosen(askTidyRows(m_hwnd, rows));
}

void MainWindow::askNetworkPort(const std::string& prompt, const std::string& current,
                                std::function<void(std::optional<std::string> typed)> answered) {
    const auto typed =
        askTextLine(m_hwnd, messageCaption(), wideFromUtf8(prompt), wideFromUtf8(current));
    answered(typed ? std::optional<std::string>(utf8FromWide(*typed)) : std::nullopt);
}

void MainWindow::chooseSaveFile(const SaveFileRequest& request,
                                std::function<void(const fs::path& file)> chosen) {
    // A new file is created and an existing one appended to, so neither is refused.
    chosen(askFileName(m_hwnd, {request.filterText, request.filterPattern, request.defaultName,
                                request.folder, nullptr, OFN_PATHMUSTEXIST, true}));
}

void MainWindow::showCompareResult(const std::vector<std::string>& lines,
                                   const std::string& summary) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    showMessage(text + "\n" + summary);
}

void MainWindow::showHelp(const fs::path& file) {
    if (m_help)
        return;  // open already: neither read again nor moved
    m_help = std::make_unique<HelpWindow>(m_hwnd, file, [this] {
        // Called from the help window's own WM_DESTROY: it is deleted a message later.
        // Once the main window has gone too, the program ends.
        m_closedHelp = std::move(m_help);
        if (m_hwnd)
            ::PostMessageW(m_hwnd, kDropClosedHelp, 0, 0);
        else
            ::PostQuitMessage(0);
    });
}

void MainWindow::showHistory(const std::vector<HistoryRow>& rows) {
    // One list at a time: a new one replaces the one open.
    if (m_history)
        ::DestroyWindow(m_history->handle());
    auto forward = [this](void (Form::*handler)(int)) {
        return [this, handler](int row) {
            if (m_form)
                (m_form.get()->*handler)(row);
        };
    };
    m_history = std::make_unique<HistoryWindow>(
        m_hwnd, rows,
        HistoryWindow::Handlers{forward(&Form::CmdShowDifferences_Click),
                                forward(&Form::CmdCompareVersion_Click),
                                forward(&Form::CmdRestoreVersion_Click)},
        [this] {
            // Called from the window's own WM_DESTROY: it is deleted a message later.
            m_closedHistory = std::move(m_history);
            if (m_hwnd)
                ::PostMessageW(m_hwnd, kDropClosedHistory, 0, 0);
        });
}

void MainWindow::chooseOpenFile(const OpenFileRequest& request,
                                std::function<void(const fs::path& file)> chosen) {
    chosen(askFileName(m_hwnd, {request.filterText, request.filterPattern, std::string(),
                                request.folder, nullptr, OFN_FILEMUSTEXIST, false}));
}

void MainWindow::showBatches(const fs::path& file) {
    BatchWindow::open(m_hwnd, file);
}

void MainWindow::closeWindow() {
    ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

void MainWindow::startUpDone() {
    ::SetPropW(m_hwnd, kStartUpDoneProperty, reinterpret_cast<HANDLE>(1));
}

void MainWindow::transferEnded(Outcome) {
    ::SetPropW(m_hwnd, kTransfersEndedProperty, reinterpret_cast<HANDLE>(++m_transfersEnded));
}
