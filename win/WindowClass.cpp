/*
 * Fills a zeroed WNDCLASSEXW with the shared settings and registers it under `name`.
 */
#include "win/WindowClass.h"

void registerTopWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int iconId) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is how a class asks for that colour's brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(iconId));
    // Loads the icon's 16×16 image for the small size; LoadIconW gives the large one.
    wc.hIconSm =
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, 0));
    wc.lpszClassName = name;
    ::RegisterClassExW(&wc);
}
