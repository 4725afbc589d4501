#pragma once

#include "form/HistoryPanel.h"
#include "win/FontSet.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

// The History window: the sets the backup folder keeps, one line each in a list box (name,
// time, what changed), and the buttons "Show differences", "Compare with controller",
// "Restore this version…" and "Close" for the selected line. It only shows and forwards:
// each button calls its handler with the line's index; the compare and restore buttons close
// the window after that, so the main window's status and questions are in view. Not modal;
// Esc or the close box closes it. Thread: the window's.
class HistoryWindow {
public:
    struct Handlers {
        std::function<void(int row)> showDifferences;
        std::function<void(int row)> compareVersion;
        std::function<void(int row)> restoreVersion;
    };

    static void registerClass(HINSTANCE instance);

    // Opens the window beside `mainWindow`. `closed` runs when the window has gone.
    HistoryWindow(HWND mainWindow, const std::vector<HistoryRow>& rows, Handlers handlers,
                  std::function<void()> closed);
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    HWND handle() const { return m_hwnd; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout(UINT dpi);
    int selectedRow() const;

    HWND m_hwnd = nullptr;
    HWND m_list = nullptr;
    std::vector<HWND> m_buttons;
    Handlers m_handlers;
    std::function<void()> m_closed;
    std::unique_ptr<FontSet> m_fonts;
};
