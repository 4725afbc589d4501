/*
 * Implements a container window class whose per-window ContainerData is allocated on WM_NCCREATE,
 * held in GWLP_USERDATA and freed on WM_NCDESTROY. createContainer marks a framed container by
 * passing a non-null creation parameter. containerProc keeps the font from WM_SETFONT, forwards
 * its controls' messages to the root window, fills its background with the button-face colour, and
 * draws the etched frame and caption only when framed. A change of window text repaints, so the
 * caption follows the text.
 */
#include "win/Container.h"

namespace {

// What a container keeps of its own (GWLP_USERDATA).
struct ContainerData {
    bool framed = false;
    HFONT font = nullptr;
};

// Null before WM_NCCREATE and after WM_NCDESTROY; the callers check for it.
ContainerData* dataOf(HWND hwnd) {
    return reinterpret_cast<ContainerData*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void paintFrame(HWND hwnd, HDC dc, const ContainerData& data) {
    RECT box;
    ::GetClientRect(hwnd, &box);
    wchar_t caption[256] = {};
    // Captions longer than 255 characters are cut.
    const int length = ::GetWindowTextW(hwnd, caption, 256);
    const HGDIOBJ oldFont =
        ::SelectObject(dc, data.font ? data.font : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    // The border runs through the middle of the caption's line.
    RECT border = box;
    border.top += length > 0 ? metrics.tmHeight / 2 : 0;
    ::DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
    if (length > 0) {
        // The caption starts one average character width in from the left edge.
        RECT text{box.left + metrics.tmAveCharWidth, box.top, box.right,
                  box.top + metrics.tmHeight};
        ::DrawTextW(dc, caption, length, &text, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        // The caption sits on the page's colour, with a little room either side.
        RECT back = text;
        // DT_CALCRECT has shrunk `text` to the caption's own extent, so the fill covers only the
        // caption plus 2 px either side, hiding the border behind it.
        back.left -= 2;
        back.right += 2;
        ::FillRect(dc, &back, ::GetSysColorBrush(COLOR_BTNFACE));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(dc, caption, length, &text, DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(dc, oldFont);
}

LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: {
            auto* data = new ContainerData;
            // Only null or not null is read from the creation parameter.
            data->framed = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams != nullptr;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
            break;
        }
        case WM_NCDESTROY:
            delete dataOf(hwnd);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        case WM_SETFONT:
            if (ContainerData* data = dataOf(hwnd)) {
                // The handle is stored, not owned: the window never deletes the font.
                data->font = reinterpret_cast<HFONT>(wParam);
                // The low word of lParam is WM_SETFONT's redraw flag.
                if (LOWORD(lParam))
                    ::InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_GETFONT:
            if (ContainerData* data = dataOf(hwnd))
                return reinterpret_cast<LRESULT>(data->font);
            return 0;
        case WM_SETTEXT: {
            // The default procedure stores the text first; the repaint follows because the caption
            // is drawn only in WM_PAINT.
            const LRESULT set = ::DefWindowProcW(hwnd, message, wParam, lParam);
            ::InvalidateRect(hwnd, nullptr, TRUE);
            return set;
        }
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_VKEYTOITEM:
            // GA_ROOT goes past any containers nested inside one another, so a control in a panel
            // on a page still reaches the top-level window.
            return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
        case WM_ERASEBKGND: {
            RECT rect;
            ::GetClientRect(hwnd, &rect);
            ::FillRect(reinterpret_cast<HDC>(wParam), &rect, ::GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(hwnd, &paint);
            // An unframed container paints nothing beyond the background already filled in
            // WM_ERASEBKGND.
            if (const ContainerData* data = dataOf(hwnd); data && data->framed)
                paintFrame(hwnd, dc, *data);
            ::EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void registerContainerClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = containerProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kContainerClass;
    ::RegisterClassExW(&wc);
}

HWND createContainer(HWND parent, int id, const RECT& rect, bool framed) {
    // The frame's flag travels as the creation parameter: anything not null means framed.
    static int framedMark = 0;
    return ::CreateWindowExW(
        WS_EX_CONTROLPARENT, kContainerClass, L"",
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
        framed ? &framedMark : nullptr);
}
