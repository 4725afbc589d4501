// korvane-utility.exe: the window program for Windows.
#include "win/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The standard and tab control classes must be initialised before any window using them is
    // created.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    ::InitCommonControlsEx(&controls);
    MainWindow::registerClasses(instance);

    MainWindow window(instance, FormSetup{});
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message that preTranslate reports as handled is neither translated nor dispatched.
        if (window.preTranslate(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
