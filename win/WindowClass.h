#pragma once

#include <windows.h>

// Registers the class of one of the program's own top-level windows (the main window, the
// help window): the arrow cursor, the dialog grey behind the controls, and the icon of the
// resource `iconId` at its large and small sizes.
void registerTopWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int iconId);

// The C++ object a window of one of those classes belongs to: the one passed as
// CreateWindowExW's last argument, kept with the window from its first message (WM_NCCREATE)
// on, when it is also given the window's handle in `handle`. Null for the few messages before
// that, which the system's default handling answers.
template <class Owner>
Owner* windowOwner(HWND hwnd, UINT message, LPARAM lParam, HWND Owner::*handle) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->*handle = hwnd;
        return self;
    }
    return reinterpret_cast<Owner*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The other half, for WM_DESTROY: the window stops reaching its owner, which may be deleted
// once this returns, and the owner forgets the window's handle.
inline void releaseWindowOwner(HWND& handle) {
    if (handle)
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    handle = nullptr;
}
