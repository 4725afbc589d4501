// The Win32 batch window ("View batches…") with a stopwatch, for bench/win-batches only; never
// installed. Runs under Wine or on Windows.
//
//   korvane-batch-window-bench.exe FILE OUT
//
// Measured, as bench/batch_window_probe.cpp does for the Qt window: from opening the window
// on FILE until the list knows its rows (the file read on the form's thread, then the
// window's own handling of it) and until the window and its children have painted them; then
// 200 jumps of the list to places all over it, each painted at once (the slowest and the 99th
// percentile). The figures go to OUT as JSON.
#include "app/BatchWindow.h"
#include "win/ControlIds.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double nowMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Handles what has come, then waits at most `ms` for more.
void pump(DWORD ms) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

void paintNow(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    BatchWindow::registerClasses(instance);
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                         300, nullptr, nullptr, instance, nullptr);

    const double start = nowMs();
    BatchWindow::open(owner, std::filesystem::path(argv[1]));
    const HWND window = ::FindWindowW(kBatchWindowClass, nullptr);
    const HWND list = window ? ::GetDlgItem(window, kBatchListId) : nullptr;
    if (!list)
        return 1;
    double rowsMs = -1;
    while (nowMs() - start < 60000) {
        pump(20);
        if (::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) {
            rowsMs = nowMs() - start;
            break;
        }
    }
    if (rowsMs < 0)
        return 1;
    paintNow(window);
    const double shownMs = nowMs() - start;

    // Jumps all over the list, each painted before the next.
    const auto rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<double> frames;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const int to = std::uniform_int_distribution<int>(0, rows - 1)(random);
        const double t0 = nowMs();
        ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(to), FALSE);
        ::RedrawWindow(list, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        frames.push_back(nowMs() - t0);
    }
    std::sort(frames.begin(), frames.end());

    FILE* out = _wfopen(argv[2], L"w");
    if (!out)
        return 1;
    std::fprintf(out,
                 "{\"rows\": %d, \"rows_ms\": %.1f, \"shown_ms\": %.1f, \"scroll_p99_ms\": %.1f, "
                 "\"scroll_max_ms\": %.1f}\n",
                 rows, rowsMs, shownMs, frames[frames.size() * 99 / 100], frames.back());
    std::fclose(out);
    ::DestroyWindow(window);
    ::DestroyWindow(owner);
    return 0;
}
