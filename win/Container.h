#pragma once

#include <windows.h>

// The window class of the tab control's pages and of the panels (frames): a plain child
// window that holds controls. What its controls tell their parent (WM_COMMAND, WM_NOTIFY,
// WM_CTLCOLOR..., WM_DRAWITEM, WM_MEASUREITEM) goes on to the top-level window, which handles
// every control of the window in one place; the tab key reaches the controls inside it
// (WS_EX_CONTROLPARENT). A framed container draws an etched border round itself with its
// window text, if it has one, as the caption in its top edge (the look of a group box).
inline constexpr wchar_t kContainerClass[] = L"KorvaneContainer";

void registerContainerClass(HINSTANCE instance);

// A container at `rect` in `parent`, with the identifier `id`.
HWND createContainer(HWND parent, int id, const RECT& rect, bool framed);
