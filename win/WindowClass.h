#pragma once

#include <windows.h>

// Registers the class of one of the program's own top-level windows (the main window, the
// help window): the arrow cursor, the dialog grey behind the controls, and the icon of the
// resource `iconId` at its large and small sizes.
void registerTopWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int iconId);
