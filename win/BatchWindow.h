#pragma once

#include "form/BatchView.h"
#include "win/FontSet.h"

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <vector>

// "View batches…" in Win32: a window of its own over the form's BatchView of one mix log file.
// The table is an owner-data list view (LVS_OWNERDATA): it asks for the cells it shows
// (LVN_GETDISPINFO), so 100,000 batches cost no more to show than a hundred; a click on a
// column's title sorts (LVN_COLUMNCLICK); the chart is a child window that draws the form's
// picture with GDI. The filter's boxes, the chart's ticks and "Export CSV…" go to the form.
//
// The window owns itself: it is deleted once it has been destroyed (closed by the user, or
// with the main window that owns it). Its read runs on the form's thread for it and comes back
// as a message to this window. Thread: the window's.
class BatchWindow {
public:
    static void registerClasses(HINSTANCE instance);
    // Opens a window on `file` beside `mainWindow`.
    static void open(HWND mainWindow, const std::filesystem::path& file);

    BatchWindow(const BatchWindow&) = delete;
    BatchWindow& operator=(const BatchWindow&) = delete;

private:
    BatchWindow(HWND mainWindow, const std::filesystem::path& file);
    ~BatchWindow();

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK chartProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout();
    void changed();
    void fitColumns();
    void applyFilter();
    void exportCsv();
    void cellText(NMLVDISPINFOW& info);
    void paintChart(HWND chart);

    HWND m_hwnd = nullptr;
    HWND m_summary = nullptr;
    HWND m_note = nullptr;
    HWND m_from = nullptr;
    HWND m_to = nullptr;
    HWND m_recipe = nullptr;
    HWND m_chart = nullptr;
    HWND m_list = nullptr;
    std::vector<HWND> m_row1;   // the filter's row: labels, boxes, buttons, left to right
    std::vector<HWND> m_ticks;  // one check box per column the chart can show
    std::unique_ptr<FontSet> m_fonts;
    std::unique_ptr<BatchView> m_view;
    std::wstring m_cell;  // the text of the cell last asked for, alive until the next ask
    bool m_fitted = false;
};
