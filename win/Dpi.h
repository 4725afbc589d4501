#pragma once

#include "form/FormLayout.h"

#include <windows.h>

// Twips to the pixels of a monitor. The program is per-monitor DPI aware (its manifest says
// so): each window measures itself at the DPI of the monitor it is on and measures itself
// again on WM_DPICHANGED. At 96 dots per inch a pixel is 15 twips.
// Thread: the window's.

inline constexpr UINT kDefaultDpi = 96;

// The window's DPI (GetDpiForWindow on Windows 10 and later; the system's DPI before).
UINT dpiOf(HWND window);

// Twips at `dpi`, rounded to the nearest pixel.
int scaleTwips(int twips, UINT dpi);
// A layout row's rectangle at `dpi`, relative to its container.
RECT placeRect(const Place& place, UINT dpi);

// The outer size of a window with that client area at `dpi`.
SIZE outerSize(SIZE client, DWORD style, DWORD exStyle, bool hasMenu, UINT dpi);
