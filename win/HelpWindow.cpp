/*
 * Shows a text file in a read-only edit box inside its own top-level window. The constructor makes
 * the window and the edit, lays them out at the window's DPI, places the window below the main
 * window, and posts kReadFile so the file is read after the first paint. windowProc forwards each
 * message to handle once the window is tied to the object. layout and outer redo the fonts, the
 * edit's place and the window's size for a new DPI. WM_DESTROY releases that tie and then runs the
 * closed callback.
 */
#include "win/HelpWindow.h"

#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "form/HelpFile.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/ResourceIds.h"
#include "win/WideText.h"
#include "win/WindowClass.h"

namespace {

// There is no sizing frame or maximise box: the client area always has the fixed size
// kHelpClientWidth by kHelpClientHeight.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Posted once, by the constructor, so the file is read only after the window has been shown and
// painted.
constexpr UINT kReadFile = WM_APP + 1;

}  // namespace

void HelpWindow::registerClass(HINSTANCE instance) {
    registerTopWindowClass(instance, kHelpWindowClass, windowProc, IDI_KORVANE_HELP);
}

HelpWindow::HelpWindow(HWND mainWindow, const std::filesystem::path& file,
                       std::function<void()> closed)
    : m_file(file), m_closed(std::move(closed)) {
    const auto instance =
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(mainWindow, GWLP_HINSTANCE));
    // The window has no parent or owner, so it is not destroyed with the main window. The size is
    // a placeholder, and `this` goes in as the creation parameter.
    m_hwnd = ::CreateWindowExW(0, kHelpWindowClass, wideFromUtf8(formtexts::kHelpCaption).c_str(),
                               kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr,
                               instance, this);
    const Place& place = placeOf(frmHelpLayout(), "TextHelp");
    // It is made 1 by 1; layout gives it its real rectangle.
    m_textHelp = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                       ES_READONLY | ES_AUTOVSCROLL,
                                   place.left, place.top, 1, 1, m_hwnd, nullptr, instance, nullptr);
    // The DPI is read only after the window exists, since it is that of the window's monitor.
    const UINT dpi = dpiOf(m_hwnd);
    layout(dpi);
    // The main window's left edge, 450 twips below its top edge.
    RECT main{};
    ::GetWindowRect(mainWindow, &main);
    // outer adds the caption and borders to the scaled client size.
    const SIZE size = outer(dpi);
    ::SetWindowPos(m_hwnd, nullptr, main.left, main.top + scaleTwips(kHelpBelowMainTop, dpi),
                   size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Painted with an empty text box first; the file is read once that has been done.
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::UpdateWindow(m_hwnd);
    ::SetFocus(m_textHelp);
    ::PostMessageW(m_hwnd, kReadFile, 0, 0);
}

HelpWindow::~HelpWindow() {
    if (m_hwnd) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
}

void HelpWindow::close() {
    ::DestroyWindow(m_hwnd);
}

SIZE HelpWindow::outer(UINT dpi) const {
    return outerSize({scaleTwips(kHelpClientWidth, dpi), scaleTwips(kHelpClientHeight, dpi)},
                     kStyle, 0, false, dpi);
}

void HelpWindow::layout(UINT dpi) {
    // The new fonts are in place before the old ones go.
    auto fonts = std::make_unique<FontSet>(dpi);
    // The edit takes the "TextHelp" row of the help layout, scaled to this DPI.
    const RECT r = placeRect(placeOf(frmHelpLayout(), "TextHelp"), dpi);
    ::SetWindowPos(m_textHelp, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(m_textHelp, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->arial(kMainPointSize)),
                   TRUE);
    m_fonts = std::move(fonts);
}

LRESULT CALLBACK HelpWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowOwner(hwnd, message, lParam, &HelpWindow::m_hwnd);
    return self ? self->handle(message, wParam, lParam)
                : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT HelpWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kReadFile:
            // The whole file in one go; one that cannot be read leaves the box empty.
            ::SetWindowTextW(m_textHelp, withCrLf(wideFromUtf8(readHelpText(m_file))).c_str());
            return 0;
        case WM_CTLCOLORSTATIC:
            // Read-only, yet drawn as a text box that can be read, not greyed.
            ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
            ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOWTEXT));
            // The returned brush is a system brush, which is never deleted.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        case WM_DPICHANGED: {
            // WM_DPICHANGED carries the same DPI in both halves; the high word is the Y DPI.
            const UINT dpi = HIWORD(wParam);
            layout(dpi);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // Only the suggested position is used; the size is worked out again from the fixed
            // client area at the new DPI.
            const SIZE size = outer(dpi);
            ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY: {
            // After m_closed the object may be gone, so nothing below touches a member.
            releaseWindowOwner(m_hwnd);
            // The owner may delete this object now.
            if (m_closed)
                m_closed();
            return 0;
        }
        default:
            return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}
