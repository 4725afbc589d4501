/*
 * Shows the rows it is given in a tabbed list box, with a row of four buttons below, in an owned
 * top-level window. The constructor makes and fills the controls, lays them out in twips at the
 * window's DPI, and shows the window offset from the main window. handle turns the buttons into
 * calls on the Handlers, passing the selected row. WM_DESTROY releases the window's tie to the
 * object and then runs the closed callback. layout runs again on a change of DPI.
 */
#include "win/HistoryWindow.h"

#include "form/FormTexts.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/ResourceIds.h"
#include "win/WideText.h"
#include "win/WindowClass.h"

#include <string>

namespace {

// There is no sizing frame: the client area is always kClientWidth by kClientHeight.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The window's client area and its parts, in twips: the list above a row of four buttons.
constexpr int kMargin = 120;
constexpr int kListWidth = 9000;
constexpr int kListHeight = 3600;
constexpr int kButtonWidth = 2160;
constexpr int kButtonHeight = 375;
constexpr int kButtonGap = 120;
// The list's width plus a margin on each side: 9000 + 240 = 9240 twips.
constexpr int kClientWidth = kListWidth + 2 * kMargin;
// There is one margin above the list, one between the list and the buttons, and one below: 3600 +
// 375 + 360 = 4335 twips.
constexpr int kClientHeight = kListHeight + kButtonHeight + 3 * kMargin;

struct ButtonSpec {
    int id;
    const char* text;
};
// The buttons are laid out from left to right in this order. IDCANCEL is the one that only closes
// the window.
constexpr ButtonSpec kButtons[] = {
    {kShowDifferencesId, formtexts::kShowDifferences},
    {kCompareVersionId, formtexts::kCompareVersion},
    {kRestoreVersionId, formtexts::kRestoreVersion},
    {IDCANCEL, "Close"},
};

// One line of the list: the columns apart by a tab stop each.
std::wstring rowText(const HistoryRow& row) {
    // The list's tab stops line the tab-separated fields up in columns.
    return wideFromUtf8(row.name + "\t" + row.time + "\t" + row.change);
}

}  // namespace

void HistoryWindow::registerClass(HINSTANCE instance) {
    registerTopWindowClass(instance, kHistoryWindowClass, windowProc, IDI_KORVANE);
}

HistoryWindow::HistoryWindow(HWND mainWindow, const std::vector<HistoryRow>& rows,
                             Handlers handlers, std::function<void()> closed)
    : m_handlers(std::move(handlers)), m_closed(std::move(closed)) {
    const auto instance =
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(mainWindow, GWLP_HINSTANCE));
    // The main window is the owner, so this window stays above it and is destroyed along with it.
    m_hwnd = ::CreateWindowExW(
        0, kHistoryWindowClass, wideFromUtf8(formtexts::kHistoryCaption).c_str(), kStyle,
        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, mainWindow, nullptr, instance, this);
    m_list = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY |
                                   LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                               0, 0, 1, 1, m_hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHistoryListId)),
                               instance, nullptr);
    // Tab stops in dialog units: the name, the time, then what changed.
    const INT stops[] = {110, 200};
    ::SendMessageW(m_list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    // Rows are added in the order given, which keeps each list index equal to the row index the
    // handlers receive.
    for (const HistoryRow& row : rows)
        ::SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rowText(row).c_str()));
    ::SendMessageW(m_list, LB_SETCURSEL, 0, 0);
    // Each button's control id is its ButtonSpec id, which WM_COMMAND reports back to handle.
    for (const ButtonSpec& b : kButtons)
        m_buttons.push_back(::CreateWindowExW(
            0, L"BUTTON", wideFromUtf8(b.text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 1,
            1, m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr));
    const UINT dpi = dpiOf(m_hwnd);
    layout(dpi);
    RECT main{};
    ::GetWindowRect(mainWindow, &main);
    // The window is placed 480 twips right of and below the main window's top-left corner.
    const SIZE size = outerSize({scaleTwips(kClientWidth, dpi), scaleTwips(kClientHeight, dpi)},
                                kStyle, 0, false, dpi);
    ::SetWindowPos(m_hwnd, nullptr, main.left + scaleTwips(kMargin * 4, dpi),
                   main.top + scaleTwips(kMargin * 4, dpi), size.cx, size.cy, SWP_NOZORDER);
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::SetFocus(m_list);
}

// Runs when the owner drops the object while its window is still up; after WM_DESTROY m_hwnd is
// expected to be null, so nothing is destroyed twice.
HistoryWindow::~HistoryWindow() {
    if (m_hwnd) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
}

void HistoryWindow::layout(UINT dpi) {
    auto fonts = std::make_unique<FontSet>(dpi);
    const auto px = [dpi](int twips) { return scaleTwips(twips, dpi); };
    ::SetWindowPos(m_list, nullptr, px(kMargin), px(kMargin), px(kListWidth), px(kListHeight),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT font = fonts->arial(kMainPointSize);
    ::SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Buttons start at the left margin and sit one margin below the list, at 3840 twips from the
    // top.
    int left = kMargin;
    for (const HWND button : m_buttons) {
        ::SetWindowPos(button, nullptr, px(left), px(kListHeight + 2 * kMargin), px(kButtonWidth),
                       px(kButtonHeight), SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        // Each button starts 2280 twips after the one before: the second at 2400 twips, the third
        // at 4680.
        left += kButtonWidth + kButtonGap;
    }
    m_fonts = std::move(fonts);
}

int HistoryWindow::selectedRow() const {
    const LRESULT row = ::SendMessageW(m_list, LB_GETCURSEL, 0, 0);
    // With no row selected (an empty list) the handlers get -1.
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

LRESULT CALLBACK HistoryWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowOwner(hwnd, message, lParam, &HistoryWindow::m_hwnd);
    return self ? self->handle(message, wParam, lParam)
                : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT HistoryWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // The row is read before any DestroyWindow below, since the list goes with the window.
            const int row = selectedRow();
            if (id == kShowDifferencesId && m_handlers.showDifferences) {
                // Show differences leaves the window open.
                m_handlers.showDifferences(row);
            } else if (id == kCompareVersionId || id == kRestoreVersionId) {
                // The window goes first; the handler may ask a question of the main window.
                const auto handler =
                    id == kCompareVersionId ? m_handlers.compareVersion : m_handlers.restoreVersion;
                ::DestroyWindow(m_hwnd);
                // handler is a local copy taken before DestroyWindow, whose WM_DESTROY runs
                // m_closed, so the call needs no member afterwards.
                if (handler)
                    handler(row);
            } else if (id == IDCANCEL) {
                ::DestroyWindow(m_hwnd);
            }
            // The code after DestroyWindow touches no member.
            return 0;
        }
        case WM_DPICHANGED: {
            // layout rebuilds the fonts and the control rectangles at the new DPI before the
            // window is resized.
            layout(HIWORD(wParam));
            // Unlike the help window, this one takes the suggested rectangle whole, both position
            // and size.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY: {
            releaseWindowOwner(m_hwnd);
            // m_closed may hand this object on to be deleted, so nothing below reads a member.
            if (m_closed)
                m_closed();
            return 0;
        }
        default:
            return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}
