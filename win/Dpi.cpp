/*
 * Converts layout twips to pixels at a given DPI, finds a window's DPI, and turns a client size
 * into a window size. dpiOf feeds scaleTwips, placeRect is built from scaleTwips, and outerSize
 * adds the frame at the same DPI. Where user32 exports the per-monitor functions they are used,
 * and the older system-wide calls are used otherwise; each function is looked up once and kept in
 * a function-local static.
 */
#include "win/Dpi.h"

#include <cmath>

namespace {

// Functions of newer Windows versions, looked up at run time so that the program still
// starts on Windows 7.
template <class F>
F user32Function(const char* name) {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    // The result is null both when user32 is not loaded and when it lacks the export, so each
    // caller tests the pointer before calling.
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)))
                  : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

}  // namespace

UINT dpiOf(HWND window) {
    // The lookup runs only on the first call; C++ makes the initialisation of a function-local
    // static run once, even across threads.
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        // A zero result, as for a handle that is no longer a window, falls through to the screen's
        // DPI.
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // A non-positive answer from GetDeviceCaps gives kDefaultDpi (96).
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

int scaleTwips(int twips, UINT dpi) {
    // At 96 dpi the result is twips / kTwipsPerPixel; at 144 dpi it is 1.5 times that. lround
    // rounds halves away from zero.
    return static_cast<int>(
        std::lround(static_cast<double>(twips) * dpi / (kTwipsPerPixel * 96.0)));
}

RECT placeRect(const Place& place, UINT dpi) {
    const int left = scaleTwips(place.left, dpi);
    const int top = scaleTwips(place.top, dpi);
    // The width and height are scaled on their own rather than taken from the scaled far edge, so
    // a row's size in pixels does not depend on where it sits.
    return {left, top, left + scaleTwips(place.width, dpi), top + scaleTwips(place.height, dpi)};
}

SIZE outerSize(SIZE client, DWORD style, DWORD exStyle, bool hasMenu, UINT dpi) {
    static const auto adjustForDpi = user32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, client.cx, client.cy};
    if (adjustForDpi)
        adjustForDpi(&rect, style, hasMenu, exStyle, dpi);
    else
        ::AdjustWindowRectEx(&rect, style, hasMenu, exStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}
