// Building the main window's controls and menus: each control is made in the container the
// layout table names, then placed, sized and given its font from the table alone.
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "win/Container.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/MainWindow.h"
#include "win/WideText.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Which kind of window each row of the table is.
enum class Kind { Status, Tab, Page, Panel, Option, Label, Drives, Folders, TextBox, Button };

Kind kindOf(std::string_view name) {
    if (name == "LblStatus")
        return Kind::Status;
    if (name == "SSTab1")
        return Kind::Tab;
    if (name == kBackupPage || name == kMixLogPage)
        return Kind::Page;
    if (name.starts_with("Frame"))
        return Kind::Panel;
    if (name.starts_with("Option"))
        return Kind::Option;
    if (name == "Drive1")
        return Kind::Drives;
    if (name == "DirBackup")
        return Kind::Folders;
    if (name.starts_with("Text"))
        return Kind::TextBox;
    if (name.starts_with("Cmd"))
        return Kind::Button;
    return Kind::Label;
}

int idOf(std::string_view name) {
    if (name == kBackupPage)
        return kPageIdFirst;
    if (name == kMixLogPage)
        return kPageIdFirst + 1;
    const auto c = controlNamed(name);
    return c ? controlId(*c) : 0;
}

HMENU asMenuId(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

// The font a row asks for, else its container's.
const Place* fontRow(std::string_view name) {
    const auto layout = frmMainLayout();
    while (!name.empty()) {
        const Place& place = placeOf(layout, name);
        if (place.pointSize > 0)
            return &place;
        name = place.parent;
    }
    return nullptr;
}

}  // namespace

void MainWindow::buildControls() {
    m_named.emplace("", m_hwnd);
    buildChildren("");
    m_drive1.attach(control(Control::Drive1));
    m_dirBackup.attach(control(Control::DirBackup));
}

void MainWindow::buildChildren(std::string_view container) {
    // The focus order inside a container is the order its children were made in.
    std::vector<const Place*> rows;
    for (const Place& place : frmMainLayout())
        if (place.parent == container)
            rows.push_back(&place);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Place* a, const Place* b) { return a->tabIndex < b->tabIndex; });
    for (const Place* place : rows) {
        const HWND hwnd = createControl(*place, named(container));
        m_named.emplace(place->name, hwnd);
        if (const auto c = controlNamed(place->name))
            m_controls[static_cast<std::size_t>(*c)] = hwnd;
        buildChildren(place->name);
    }
}

HWND MainWindow::createControl(const Place& place, HWND parent) {
    const int id = idOf(place.name);
    const RECT r = placeRect(place, m_dpi);
    auto make = [&](DWORD exStyle, const wchar_t* cls, DWORD style, DWORD clip = WS_CLIPSIBLINGS) {
        return ::CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | clip | style, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, parent, asMenuId(id),
                                 m_instance, nullptr);
    };
    switch (kindOf(place.name)) {
        case Kind::Status:
            // Drawn here: red on the highlighted-text colour, wrapped, in its own size; a
            // click opens the details box.
            return make(0, L"STATIC", SS_OWNERDRAW | SS_NOPREFIX | SS_NOTIFY);
        case Kind::Tab: {
            const HWND tab =
                make(WS_EX_CONTROLPARENT, WC_TABCONTROLW,
                     WS_CLIPCHILDREN | WS_TABSTOP | TCS_FIXEDWIDTH | TCS_FOCUSONBUTTONDOWN);
            for (int i = 0; i < 2; ++i) {
                std::wstring caption = wideFromUtf8(Form::tabCaption(i));
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = caption.data();
                ::SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(&item));
            }
            return tab;
        }
        case Kind::Page: {
            const HWND page = createContainer(parent, id, r, false);
            if (place.name != kBackupPage)
                ::ShowWindow(page, SW_HIDE);
            return page;
        }
        case Kind::Panel:
            // An etched border round it, and Frame3's caption in its top edge.
            return createContainer(parent, id, r, true);
        case Kind::Option:
            return make(
                0, L"BUTTON",
                BS_AUTORADIOBUTTON | WS_TABSTOP | (place.name == "OptionFull" ? WS_GROUP : 0));
        case Kind::Drives:
            return make(0, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP);
        case Kind::Folders:
            return make(WS_EX_CLIENTEDGE, L"LISTBOX",
                        LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                            WS_VSCROLL | WS_TABSTOP | WS_GROUP);
        case Kind::TextBox:
            return make(WS_EX_CLIENTEDGE, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP);
        case Kind::Button:
            return make(0, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
        case Kind::Label:
            break;
    }
    // Labels wrap inside their boxes from the top left; "Log File:" stands to the right.
    // LblMixLogFile breaks a long path anywhere rather than cut it.
    // The fixed labels are drawn without a background of their own, so that one whose box
    // overlaps the next (Label3 over Label4) does not cover its text.
    DWORD style = SS_NOPREFIX | (place.name == "Label8" ? SS_RIGHT : SS_LEFT);
    if (place.name == "LblMixLogFile")
        return make(0, L"STATIC", style | SS_EDITCONTROL);
    // Hidden until a Full restore is left unfinished; on a background of its own.
    if (place.name == "LblRestoreNotice") {
        const HWND notice = make(0, L"STATIC", SS_NOPREFIX | SS_LEFT);
        ::ShowWindow(notice, SW_HIDE);
        return notice;
    }
    // The backup folder keeps to one line: a long path loses its middle.
    if (place.name == "LblBackupFolder")
        return make(0, L"STATIC", SS_NOPREFIX | SS_LEFT | SS_PATHELLIPSIS);
    return make(WS_EX_TRANSPARENT, L"STATIC", style, 0);
}

void MainWindow::buildMenus() {
    m_menuBar = ::CreateMenu();
    m_comMenu = ::CreatePopupMenu();
    for (int i = 0; i < kPortCount; ++i)
        ::AppendMenuW(m_comMenu, MF_STRING | MF_GRAYED, static_cast<UINT_PTR>(kMnuComFirst + i),
                      wideFromUtf8(formtexts::comItem(i + 1)).c_str());
    ::AppendMenuW(m_comMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(m_comMenu, MF_STRING | MF_GRAYED, controlId(Control::MnuNetworkPort), L"");
    m_optionsMenu = ::CreatePopupMenu();
    ::AppendMenuW(m_optionsMenu, MF_STRING, controlId(Control::MnuFastTransfers), L"");
    ::AppendMenuW(m_optionsMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(m_optionsMenu, MF_STRING, controlId(Control::MnuCompare), L"");
    ::AppendMenuW(m_optionsMenu, MF_STRING, controlId(Control::MnuHistory), L"");
    ::AppendMenuW(m_optionsMenu, MF_STRING, controlId(Control::MnuTidy), L"");
    ::AppendMenuW(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_comMenu), L"");
    ::AppendMenuW(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_optionsMenu), L"");
    ::AppendMenuW(m_menuBar, MF_STRING, controlId(Control::MnuHelp), L"");
    ::SetMenu(m_hwnd, m_menuBar);
}

void MainWindow::setCaptions() {
    auto text = [this](Control c) { return wideFromUtf8(m_form->caption(c)); };
    for (int i = 0; i < kControlCount; ++i) {
        const auto c = static_cast<Control>(i);
        const HWND hwnd = control(c);
        // Text boxes and the status line start empty; the tab control has its tabs.
        if (!hwnd || c == Control::LblStatus || c == Control::SSTab1 || c == Control::TextNewDir ||
            c == Control::TextNum || c == Control::LblMixLogFile || c == Control::Drive1 ||
            c == Control::DirBackup || c == Control::LblBackupFolder)
            continue;
        ::SetWindowTextW(hwnd, text(c).c_str());
    }
    auto setItem = [](HMENU menu, UINT item, bool byPosition, const std::wstring& caption) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<wchar_t*>(caption.c_str());
        ::SetMenuItemInfoW(menu, item, byPosition, &info);
    };
    // The menu bar's captions carry their access keys: Alt+C, Alt+O, Alt+H.
    auto menuText = [this](Control c) { return wideFromUtf8(m_form->menuCaption(c)); };
    setItem(m_menuBar, 0, true, menuText(Control::MnuComPort));
    setItem(m_menuBar, 1, true, menuText(Control::MnuOptions));
    setItem(m_menuBar, controlId(Control::MnuHelp), false, menuText(Control::MnuHelp));
    setItem(m_optionsMenu, controlId(Control::MnuFastTransfers), false,
            text(Control::MnuFastTransfers));
    setItem(m_optionsMenu, controlId(Control::MnuCompare), false, text(Control::MnuCompare));
    setItem(m_optionsMenu, controlId(Control::MnuHistory), false, text(Control::MnuHistory));
    setItem(m_optionsMenu, controlId(Control::MnuTidy), false, text(Control::MnuTidy));
    setItem(m_comMenu, controlId(Control::MnuNetworkPort), false, text(Control::MnuNetworkPort));
    ::DrawMenuBar(m_hwnd);
}

void MainWindow::applyLayout() {
    // The new fonts are in place before the old ones go.
    auto fonts = std::make_unique<FontSet>(m_dpi);
    ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->arial(kMainPointSize)),
                   FALSE);
    for (const Place& place : frmMainLayout()) {
        const HWND hwnd = named(place.name);
        RECT r = placeRect(place, m_dpi);
        if (place.name == "Drive1") {
            // A combo box's height includes its drop-down list.
            r.bottom += scaleTwips(8 * place.height, m_dpi);
        }
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        const Place* font = fontRow(place.name);
        const HFONT hfont = font ? fonts->arial(font->pointSize, font->bold, font->italic)
                                 : fonts->arial(kMainPointSize);
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
        const RECT size{0, 0, r.right - r.left, r.bottom - r.top};
        switch (kindOf(place.name)) {
            case Kind::Tab:
                // Two tabs sharing the row, as tall as the table says.
                ::SendMessageW(hwnd, TCM_SETITEMSIZE, 0,
                               MAKELPARAM(size.right / 2 - scaleTwips(4 * kTwipsPerPixel, m_dpi),
                                          scaleTwips(kTabRowHeight, m_dpi)));
                break;
            case Kind::Page: {
                // Over the whole tab control, but showing only below the tab row: what lies
                // higher is under the tabs.
                RECT shown = size;
                ::SendMessageW(named("SSTab1"), TCM_ADJUSTRECT, FALSE,
                               reinterpret_cast<LPARAM>(&shown));
                ::SetWindowRgn(hwnd, ::CreateRectRgnIndirect(&shown), TRUE);
                break;
            }
            case Kind::Folders:
                ::SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, scaleTwips(16 * kTwipsPerPixel, m_dpi));
                break;
            default:
                break;
        }
    }
    m_fonts = std::move(fonts);
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

SIZE MainWindow::outer() const {
    const int height = kMainClientHeight + (m_restoreNoticeShown ? kRestoreNoticeStrip : 0);
    return outerSize({scaleTwips(kMainClientWidth, m_dpi), scaleTwips(height, m_dpi)}, kMainStyle,
                     0, true, m_dpi);
}

void MainWindow::centreOnScreen() {
    const HMONITOR monitor = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    const SIZE size = outer();
    const RECT& screen = info.rcMonitor;
    ::SetWindowPos(m_hwnd, nullptr, screen.left + (screen.right - screen.left - size.cx) / 2,
                   screen.top + (screen.bottom - screen.top - size.cy) / 2, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MainWindow::named(std::string_view name) const {
    const auto it = m_named.find(name);
    return it == m_named.end() ? nullptr : it->second;
}

DWORD mainWindowStyle() {
    return kMainStyle;
}
