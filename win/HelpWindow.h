#pragma once

#include "win/FontSet.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>

// The help window (FrmHelp): help.txt in a read-only text box with a vertical scroll bar, in
// a window of fixed size placed 450 twips below the main window's top edge. Not modal; Esc or
// the close box closes it, and the next "Help" makes a new one that reads the file afresh.
// Thread: the window's.
class HelpWindow {
public:
    static void registerClass(HINSTANCE instance);

    // Opens the window below `mainWindow`'s top-left corner, paints it with an empty text box,
    // then reads `file` into it. `closed` runs when the window has gone.
    HelpWindow(HWND mainWindow, const std::filesystem::path& file, std::function<void()> closed);
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    HWND handle() const { return m_hwnd; }
    void close();

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout(UINT dpi);
    SIZE outer(UINT dpi) const;

    HWND m_hwnd = nullptr;
    HWND m_textHelp = nullptr;
    std::filesystem::path m_file;
    std::function<void()> m_closed;
    std::unique_ptr<FontSet> m_fonts;
};
