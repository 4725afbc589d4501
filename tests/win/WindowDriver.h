#pragma once

#include "win/ControlIds.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

// Drives korvane-utility.exe from another process as a technician would, through window
// messages: buttons are clicked (BM_CLICK), menu items chosen by their command (one process
// cannot read another's menus), texts read (WM_GETTEXT) and message boxes answered. Anything
// that opens a modal box is posted, never sent, so the driver never waits inside it.
namespace ui {

using namespace std::chrono_literals;

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A window's text, read with a 1 s limit; empty when the window does not answer.
std::wstring textOf(HWND hwnd);

struct Program {
    PROCESS_INFORMATION process{};
    HWND main = nullptr;

    // Starts korvane-utility.exe in `folder` (its first backup folder) with KORVANE_CONFIG
    // set to `config`, and waits for its main window to be shown.
    bool start(const std::wstring& program, const std::wstring& folder, const std::wstring& config);
    // The control, wherever it lies (a page, a panel).
    HWND control(Control c) const;
    std::wstring status() const { return textOf(control(Control::LblStatus)); }
    void click(Control c) const;
    void chooseMenu(int command) const;
    void chooseMenu(Control c) const { chooseMenu(controlId(c)); }
    // The tab control's page, as a click on its tab would.
    void showTab(int index) const;
    intptr_t property(const wchar_t* name) const;
    intptr_t transfersEnded() const { return property(kTransfersEndedProperty); }
    // Waits for the transfer count to reach `count`.
    bool waitForTransfers(intptr_t count, std::chrono::milliseconds limit) const;
    // Waits for the process to end; true when it did.
    bool waitForExit(std::chrono::milliseconds limit) const;
    void close();
    ~Program();
};

// A modal box (message box or file dialog, class #32770) owned by `owner`, once it is up.
HWND waitForBox(HWND owner, std::chrono::milliseconds limit);
// A message box's text.
std::wstring boxText(HWND box);
// Presses a button of a box (IDOK, IDCANCEL).
void pressBox(HWND box, int button);
// The text of a cell of another process's list view (through memory lent in that process:
// the list view's messages carry pointers, which are not carried across).
std::wstring listViewText(HANDLE process, HWND list, int row, int column);
// The first descendant of `parent` of that window class.
HWND findChildOfClass(HWND parent, const wchar_t* cls);

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& text);
std::string environment(const char* name);

}  // namespace ui
