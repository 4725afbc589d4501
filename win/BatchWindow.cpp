/*
 * Builds the batch window and relays between its Win32 controls and a BatchView. The constructor
 * creates the filter row, summary, note, the chart's check boxes, a custom-drawn chart child and
 * an owner-data list view. It then hands the view a poster that wraps each call on the heap and
 * posts it to this window. windowProc passes messages to handle(), which runs posted calls on the
 * window's thread, forwards commands to the view and answers the list's requests cell by cell. The
 * view's change callback runs changed(), which refreshes the summary, row count, sort arrows and
 * chart. WM_DESTROY drops the view before freeing calls still queued, and WM_NCDESTROY deletes the
 * object.
 */
#include "win/BatchWindow.h"

#include "form/BatchTexts.h"
#include "win/ControlIds.h"
#include "win/Dpi.h"
#include "win/FileDialog.h"
#include "win/ResourceIds.h"
#include "win/WideText.h"
#include "win/WindowClass.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <string>

namespace {

// A call the form's reading thread posted: lParam is a heap std::function<void()>.
constexpr UINT kBatchPostedCall = WM_APP + 20;
// WS_CLIPCHILDREN keeps the frame's own painting off the list and the chart, which draw
// themselves.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The background of a row with alarms.
constexpr COLORREF kAlarmRow = RGB(255, 215, 215);

// A child window takes its control identifier in CreateWindowExW's HMENU parameter, so the int is
// widened through INT_PTR to a pointer-sized value first.
HMENU asMenuId(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

COLORREF colourOf(chart::Rgb c) {
    return RGB(c.r, c.g, c.b);
}

}  // namespace

// Must run before open(), since the constructor creates windows of both classes. The chart class
// gets no background brush, because chartProc skips erasing and paints its whole client area from
// a bitmap.
void BatchWindow::registerClasses(HINSTANCE instance) {
    registerTopWindowClass(instance, kBatchWindowClass, windowProc, IDI_KORVANE);
    WNDCLASSEXW chart{};
    chart.cbSize = sizeof(chart);
    chart.lpfnWndProc = chartProc;
    chart.hInstance = instance;
    chart.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    chart.lpszClassName = kBatchChartClass;
    ::RegisterClassExW(&chart);
}

// The caller keeps no pointer; the object lives as long as its window.
void BatchWindow::open(HWND mainWindow, const std::filesystem::path& file) {
    // Deleted by itself once its window has gone (WM_NCDESTROY).
    new BatchWindow(mainWindow, file);
}

// m_hwnd is the parent of every child made below, so the window has to exist, with m_hwnd filled
// in during its creation, before any child is created.
BatchWindow::BatchWindow(HWND mainWindow, const std::filesystem::path& file) {
    const auto instance =
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(mainWindow, GWLP_HINSTANCE));
    ::CreateWindowExW(0, kBatchWindowClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                      mainWindow, nullptr, instance, this);
    // Every child starts 1x1 at the origin; layout() gives each its real place and size once all
    // exist.
    auto child = [&](const wchar_t* cls, const std::string& text, DWORD style, int id,
                     DWORD exStyle = 0) {
        return ::CreateWindowExW(exStyle, cls, wideFromUtf8(text).c_str(),
                                 WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1, m_hwnd, asMenuId(id),
                                 instance, nullptr);
    };
    // Labels get identifier 0, since nothing looks them up.
    auto label = [&](const char* text) {
        return child(L"STATIC", text, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 0);
    };
    auto box = [&](int id) {
        return child(L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, id, WS_EX_CLIENTEDGE);
    };
    // The order of the pushes is the left-to-right order in which layout() lays out the filter's
    // row.
    m_row1.push_back(label(batchtexts::kFrom));
    m_row1.push_back(m_from = box(kBatchFromId));
    m_row1.push_back(label(batchtexts::kTo));
    m_row1.push_back(m_to = box(kBatchToId));
    m_row1.push_back(label(batchtexts::kRecipe));
    m_row1.push_back(m_recipe = box(kBatchRecipeId));
    m_row1.push_back(
        child(L"BUTTON", batchtexts::kApply, BS_DEFPUSHBUTTON | WS_TABSTOP, kBatchApplyId));
    m_row1.push_back(
        child(L"BUTTON", batchtexts::kExport, BS_PUSHBUTTON | WS_TABSTOP, kBatchExportId));
    // The wide temporary lives until the end of the full expression, so the pointer stays valid
    // for the whole SendMessageW call.
    for (HWND edit : {m_from, m_to})
        ::SendMessageW(edit, EM_SETCUEBANNER, TRUE,
                       reinterpret_cast<LPARAM>(wideFromUtf8(batchtexts::kDateForm).c_str()));
    m_summary = child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, kBatchSummaryId);
    m_note = child(L"STATIC", "", SS_LEFT | SS_NOPREFIX, kBatchNoteId);
    // The label comes first in m_ticks, so it is laid out and wrapped together with the check
    // boxes that follow it.
    m_ticks.push_back(label(batchtexts::kChartColumns));
    // `this` is the creation parameter; chartProc stores it in the chart's GWLP_USERDATA on
    // WM_NCCREATE and finds its owner from there.
    m_chart = ::CreateWindowExW(WS_EX_CLIENTEDGE, kBatchChartClass, L"", WS_CHILD | WS_VISIBLE, 0,
                                0, 1, 1, m_hwnd, asMenuId(kBatchChartId), instance, this);
    // With LVS_OWNERDATA the list holds no text, only a row count; each visible cell is fetched
    // through LVN_GETDISPINFOW.
    m_list = child(WC_LISTVIEWW, "",
                   LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER,
                   kBatchListId);
    ::SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);

    // The form's view, once there is a window for its reading to report to. A call that
    // cannot be posted (the window has gone) is dropped here.
    const HWND hwnd = m_hwnd;
    // The poster may be called from the reading thread, so it captures the handle by value, not
    // `this`. After a successful post, handle() owns the heap function; if PostMessageW fails it
    // is freed here.
    m_view = std::make_unique<BatchView>(file, [hwnd](std::function<void()> call) {
        auto* heap = new std::function<void()>(std::move(call));
        if (!::PostMessageW(hwnd, kBatchPostedCall, 0, reinterpret_cast<LPARAM>(heap)))
            delete heap;
    });
    ::SetWindowTextW(m_hwnd, wideFromUtf8(m_view->title()).c_str());
    for (int c = 0; c < m_view->columnCount(); ++c) {
        std::wstring title = wideFromUtf8(m_view->columnTitle(c));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title.data();
        // A placeholder width until fitColumns() measures real text once the view is Ready.
        column.cx = 80;
        ::SendMessageW(m_list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&column));
    }
    // Each box's identifier is kBatchTickFirst plus its column, e.g. column 3 gets 1453; handle()
    // subtracts kBatchTickFirst to find the column again.
    for (const int column : m_view->chartColumns()) {
        const HWND tick = child(L"BUTTON", m_view->columnTitle(column),
                                BS_AUTOCHECKBOX | WS_TABSTOP, kBatchTickFirst + column);
        ::SendMessageW(tick, BM_SETCHECK, m_view->ticked(column) ? BST_CHECKED : BST_UNCHECKED, 0);
        m_ticks.push_back(tick);
    }
    // Hooked up only after every control exists, since changed() writes to the summary, list,
    // header and chart.
    m_view->setOnChange([this] { changed(); });

    // Beside the main window, large enough for the table and the chart.
    const UINT dpi = dpiOf(m_hwnd);
    // Offset 480 twips right and down from the main window's top-left corner, and 15000 by 10500
    // twips in size, all scaled to this window's DPI.
    RECT main{};
    ::GetWindowRect(mainWindow, &main);
    ::SetWindowPos(m_hwnd, nullptr, main.left + scaleTwips(480, dpi),
                   main.top + scaleTwips(480, dpi), scaleTwips(15000, dpi), scaleTwips(10500, dpi),
                   SWP_NOZORDER);
    // layout() must run before changed(). It sets the list's font, which fitColumns() measures
    // with, and it creates m_fonts, without which the chart does not paint.
    layout();
    changed();
    ::ShowWindow(m_hwnd, SW_SHOW);
}

BatchWindow::~BatchWindow() = default;

// ---- Places ----------------------------------------------------------------------------------

void BatchWindow::layout() {
    // A new FontSet for the current DPI; it replaces m_fonts only at the end, so the old fonts
    // stay alive while controls still use them until each gets the new one.
    const UINT dpi = dpiOf(m_hwnd);
    auto fonts = std::make_unique<FontSet>(dpi);
    const HFONT font = fonts->arial(kMainPointSize);
    const auto px = [dpi](int twips) { return scaleTwips(twips, dpi); };
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    const int width = client.right;
    const int margin = px(120);
    const int rowHeight = px(330);
    const HDC dc = ::GetDC(m_hwnd);
    const HGDIOBJ old = ::SelectObject(dc, font);
    auto textWidth = [&](HWND hwnd) {
        // Only the first 255 characters are measured; the labels and button texts are short.
        wchar_t text[256] = {};
        ::GetWindowTextW(hwnd, text, 256);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        return size.cx;
    };
    auto place = [&](HWND hwnd, int x, int y, int w, int h) {
        ::SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };

    // The filter's row: each label as wide as its text, the boxes and buttons fixed.
    int x = margin;
    int y = margin;
    for (const HWND hwnd : m_row1) {
        // Labels get their text width plus 120 twips. The date boxes are fixed at 1500 twips and
        // the recipe box at 700. The buttons get their text plus 360 twips, but never less than
        // 1100.
        int w = textWidth(hwnd) + px(120);
        if (hwnd == m_from || hwnd == m_to)
            w = px(1500);
        else if (hwnd == m_recipe)
            w = px(700);
        else if (::GetDlgCtrlID(hwnd) == kBatchApplyId || ::GetDlgCtrlID(hwnd) == kBatchExportId)
            w = std::max(w + px(240), px(1100));
        place(hwnd, x, y, w, rowHeight);
        x += w + px(90);
    }
    y += rowHeight + px(90);
    // The summary is two rows tall; its text is turned to CRLF lines in changed().
    place(m_summary, margin, y, width - 2 * margin, 2 * rowHeight);
    y += 2 * rowHeight;
    place(m_note, margin, y, width - 2 * margin, rowHeight);
    y += rowHeight;
    // The chart's check boxes, wrapped onto a second row when they do not fit.
    x = margin;
    for (const HWND tick : m_ticks) {
        const int w = textWidth(tick) + px(400);
        // A box moves to the next row when it would pass the right margin, unless it is already
        // first in its row. This keeps one box wider than the window from leaving an empty row.
        if (x + w > width - margin && x > margin) {
            x = margin;
            y += rowHeight;
        }
        place(tick, x, y, w, rowHeight);
        x += w + px(60);
    }
    y += rowHeight + px(60);
    // Clamped at 0 when the window is too short. The chart takes 2/7 of what remains: e.g. rest
    // 700 px gives a chart of 200 px, and the list gets the rest below a gap.
    const int rest = std::max(0, static_cast<int>(client.bottom) - y - margin);
    const int chartHeight = rest * 2 / 7;
    place(m_chart, margin, y, width - 2 * margin, chartHeight);
    y += chartHeight + px(90);
    place(m_list, margin, y, width - 2 * margin,
          std::max(0, static_cast<int>(client.bottom) - y - margin));
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hwnd, dc);
    // The previous FontSet is destroyed here, after every control has been sent the new font.
    m_fonts = std::move(fonts);
}

// ---- What the form says ----------------------------------------------------------------------

void BatchWindow::changed() {
    ::SetWindowTextW(m_summary, withCrLf(wideFromUtf8(m_view->summary())).c_str());
    // The list only learns how many rows there are; it asks for those it shows.
    ::SendMessageW(m_list, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_view->rowCount()),
                   LVSICF_NOSCROLL);
    ::InvalidateRect(m_list, nullptr, FALSE);
    // The sort arrow on the column the rows are sorted by.
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(m_list, LVM_GETHEADER, 0, 0));
    // Both arrows are cleared on every column, then set again on the sorted one, so the arrow
    // moves when the sort column changes.
    for (int c = 0; c < m_view->columnCount(); ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (m_view->sortColumn() == c)
            item.fmt |= m_view->sortFalling() ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&item));
    }
    // Fitted once, the first time the view is Ready; later filtering or sorting keeps the widths,
    // including any the user dragged.
    if (!m_fitted && m_view->state() == BatchView::State::Ready) {
        fitColumns();
        m_fitted = true;
    }
    ::InvalidateRect(m_chart, nullptr, FALSE);
}

// Each column as wide as its title or the widest of its first rows: the whole column would
// mean reading every batch. Measured as the list measures its strings (LVM_GETSTRINGWIDTHW:
// the text's extent in the list's font), on one device context for all of them. The list
// does not redraw meanwhile: under Wine each new column width otherwise costs some 10 ms.
void BatchWindow::fitColumns() {
    // The list's own DC with the list's font selected, so the widths match what the list draws. If
    // the list has no font set, the DC's default font is used.
    const HDC dc = ::GetDC(m_list);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(m_list, WM_GETFONT, 0, 0));
    const HGDIOBJ before = font ? ::SelectObject(dc, font) : nullptr;
    auto widthOf = [&](const std::string& text) {
        const std::wstring wide = wideFromUtf8(text);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    // At most the first 200 rows are measured, whatever the row count.
    const int rows = std::min(m_view->rowCount(), 200);
    for (int c = 0; c < m_view->columnCount(); ++c) {
        // The title gets 8 px of room and every column 16 more; e.g. a widest cell of 100 px makes
        // a 116 px column.
        int width = widthOf(m_view->columnTitle(c)) + 8;
        for (int r = 0; r < rows; ++r)
            width = std::max(width, widthOf(m_view->cell(r, c)));
        ::SendMessageW(m_list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), width + 16);
    }
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, FALSE);
    if (before)
        ::SelectObject(dc, before);
    ::ReleaseDC(m_list, dc);
}

void BatchWindow::cellText(NMLVDISPINFOW& info) {
    // The list may ask for other fields or pass no buffer; then nothing is written.
    if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0)
        return;
    m_cell = wideFromUtf8(m_view->cell(info.item.iItem, info.item.iSubItem));
    // Cut to fit the list's buffer with room for the terminator: with cchTextMax 260, a
    // 300-character cell shows 259 characters.
    const auto n =
        std::min<std::size_t>(m_cell.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
    std::copy_n(m_cell.begin(), n, info.item.pszText);
    info.item.pszText[n] = L'\0';
}

void BatchWindow::applyFilter() {
    auto text = [](HWND edit) {
        // The length plus one for the terminator; the string is then shrunk to the count
        // GetWindowTextW actually copied.
        std::wstring t(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        t.resize(
            static_cast<std::size_t>(::GetWindowTextW(edit, t.data(), static_cast<int>(t.size()))));
        std::string u = utf8FromWide(t);
        // Only spaces are trimmed, from both ends; a box of spaces alone gives an empty string.
        const auto first = u.find_first_not_of(' ');
        const auto last = u.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : u.substr(first, last - first + 1);
    };
    // The view answers with a problem to show or an empty string, so a good filter clears the
    // note.
    const std::string problem = m_view->applyFilter(text(m_from), text(m_to), text(m_recipe));
    ::SetWindowTextW(m_note, wideFromUtf8(problem).c_str());
}

void BatchWindow::exportCsv() {
    const std::filesystem::path target =
        askFileName(m_hwnd, {batchtexts::kExportFilterText, batchtexts::kExportFilterPattern,
                             m_view->exportName(), m_view->file().parent_path(), L"csv",
                             OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, true});
    // An empty path means the dialog was cancelled.
    if (target.empty())
        return;
    const std::string shown = utf8FromWide(target.wstring());
    // The note reports the view's current row count, so it reflects the filter in force.
    const std::string error = m_view->exportCsv(target);
    ::SetWindowTextW(
        m_note,
        wideFromUtf8(error.empty()
                         ? batchtexts::exported(static_cast<std::size_t>(m_view->rowCount()), shown)
                         : batchtexts::exportFailed(shown, error))
            .c_str());
}

// ---- The chart -------------------------------------------------------------------------------

void BatchWindow::paintChart(HWND chart) {
    PAINTSTRUCT paint;
    const HDC screen = ::BeginPaint(chart, &paint);
    RECT client{};
    ::GetClientRect(chart, &client);
    // Drawn off screen, then shown at once: no flicker while the window is resized.
    const HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is compatible with the screen DC, which gives it colour, and is at least 1x1, so
    // a window shrunk to nothing still gets a bitmap.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, std::max<LONG>(1, client.right),
                                                    std::max<LONG>(1, client.bottom));
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    // m_fonts is never null here: chartProc paints only once layout() has made it.
    const HGDIOBJ oldFont = ::SelectObject(dc, m_fonts->arial(kMainPointSize));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    // The view lays out its picture from the client size and the font's average character width
    // and line height.
    const chart::Picture picture = m_view->chartPicture(
        {client.right, client.bottom, metrics.tmAveCharWidth, metrics.tmHeight});
    for (const chart::Rect& r : picture.rects) {
        const RECT box{r.left, r.top, r.left + r.width, r.top + r.height};
        // One brush per rectangle, deleted right after its use.
        const HBRUSH brush = ::CreateSolidBrush(colourOf(r.colour));
        if (r.filled)
            ::FillRect(dc, &box, brush);
        else
            ::FrameRect(dc, &box, brush);
        ::DeleteObject(brush);
    }
    std::vector<POINT> points;
    for (const chart::Line& line : picture.lines) {
        points.clear();
        for (const chart::Point p : line.points)
            points.push_back({p.x, p.y});
        const HPEN pen = ::CreatePen(PS_SOLID, 1, colourOf(line.colour));
        const HGDIOBJ oldPen = ::SelectObject(dc, pen);
        ::Polyline(dc, points.data(), static_cast<int>(points.size()));
        // A line of one point is a dot.
        if (points.size() == 1)
            ::SetPixel(dc, points[0].x, points[0].y, colourOf(line.colour));
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    }
    ::SetBkMode(dc, TRANSPARENT);
    // Each text is anchored at its vertical middle: half the line height is taken off its y.
    for (const chart::Text& t : picture.texts) {
        const std::wstring text = wideFromUtf8(t.text);
        ::SetTextAlign(dc, TA_TOP | (t.align == chart::Align::Centre  ? TA_CENTER
                                     : t.align == chart::Align::Right ? TA_RIGHT
                                                                      : TA_LEFT));
        ::SetTextColor(dc, colourOf(t.colour));
        ::TextOutW(dc, t.at.x, t.at.y - metrics.tmHeight / 2, text.c_str(),
                   static_cast<int>(text.size()));
    }
    ::BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, oldFont);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::EndPaint(chart, &paint);
}

LRESULT CALLBACK BatchWindow::chartProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the owner passed at creation. Messages sent before it find no owner and
    // fall through to the default.
    if (message == WM_NCCREATE) {
        auto* owner =
            static_cast<BatchWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<BatchWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Before layout() has made the fonts, or after the view is gone, the default procedure handles
    // the paint message.
    if (message == WM_PAINT && owner && owner->m_view && owner->m_fonts) {
        owner->paintChart(hwnd);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;  // the picture covers it all
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- Messages --------------------------------------------------------------------------------

LRESULT CALLBACK BatchWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowOwner(hwnd, message, lParam, &BatchWindow::m_hwnd);
    if (!self)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // WM_NCDESTROY is the window's last message: the user data is cleared before the delete, so no
    // later lookup finds a freed object.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT BatchWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The unique_ptr takes over the heap function that the poster made, so it is freed once it
        // has run, even if it throws.
        case kBatchPostedCall: {
            const std::unique_ptr<std::function<void()>> call(
                reinterpret_cast<std::function<void()>*>(lParam));
            (*call)();
            return 0;
        }
        // WM_SIZE comes while the window is still being created, before there is a view, and
        // layout() needs the view's controls; those early sizes are skipped.
        case WM_SIZE:
            if (m_view)
                layout();
            return 0;
        case WM_COMMAND: {
            if (!m_view)
                return 0;
            const int id = LOWORD(wParam);
            // IDOK as well as the Apply button's own identifier applies the filter.
            if (id == kBatchApplyId || id == IDOK)
                applyFilter();
            else if (id == kBatchExportId)
                exportCsv();
            else if (id == IDCANCEL)
                ::DestroyWindow(m_hwnd);
            else if (id >= kBatchTickFirst && id < kBatchTickFirst + m_view->columnCount())
                m_view->setTicked(id - kBatchTickFirst,
                                  ::SendMessageW(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0,
                                                 0) == BST_CHECKED);
            return 0;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // Only the list's notifications are handled, and only while the view exists.
            if (header->hwndFrom != m_list || !m_view)
                return 0;
            if (header->code == LVN_GETDISPINFOW) {
                cellText(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
            } else if (header->code == LVN_COLUMNCLICK) {
                m_view->sortBy(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
            } else if (header->code == NM_CUSTOMDRAW) {
                auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
                // Asking for item-level notifications at prepaint is what makes the list send
                // CDDS_ITEMPREPAINT; dwItemSpec is then the row index.
                if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
                    return CDRF_NOTIFYITEMDRAW;
                if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
                    m_view->rowHasAlarms(static_cast<int>(draw->nmcd.dwItemSpec)))
                    draw->clrTextBk = kAlarmRow;
                return CDRF_DODEFAULT;
            }
            return 0;
        }
        // The window takes the suggested rectangle, then layout() rebuilds the fonts and places
        // for the new DPI.
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            layout();
            return 0;
        }
        case WM_DESTROY: {
            // The reading stops and its thread ends first, so nothing is posted after the
            // calls still queued are let go here.
            m_view.reset();
            MSG queued;
            // Only this window's posted-call messages are removed; each lParam is freed without
            // being run, since the view it would call is gone.
            while (::PeekMessageW(&queued, m_hwnd, kBatchPostedCall, kBatchPostedCall, PM_REMOVE))
                delete reinterpret_cast<std::function<void()>*>(queued.lParam);
            return 0;
        }
        default:
            return ::DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}
