/*
 * Lets the user tick rows of a table in a modal dialog and returns the indices of the ticked ones.
 * askTidyRows builds an in-memory template with a prompt, a placeholder frame, OK and Cancel, and
 * passes a State holding the rows by address. On WM_INITDIALOG, fillList hides the frame and
 * creates a check-box list view over it, one item per row in order. On OK, the ticked item
 * indices, which are row indices, are gathered into the State and returned.
 */
#include "win/TidyDialog.h"

#include "form/FormTexts.h"
#include "win/DialogTemplate.h"
#include "win/WideText.h"

#include <commctrl.h>

namespace {

constexpr WORD kPromptId = 100;
constexpr WORD kListPlaceId = 101;
// Created in code, so this id is passed as the child window's menu handle rather than through the
// template.
constexpr int kListId = 102;

// Dialog units.
constexpr short kWidth = 320;
constexpr short kMargin = 7;
constexpr short kPromptHeight = 18;
constexpr short kListHeight = 120;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// Shared between askTidyRows and dialogProc through DWLP_USER. rows is read when the list is
// filled, and ticked is written only on OK.
struct State {
    const std::vector<TidyRow>* rows;
    std::vector<int> ticked;
};

// The list view takes the place of the frame the template leaves for it.
void fillList(HWND dialog, const std::vector<TidyRow>& rows) {
    const HWND place = ::GetDlgItem(dialog, kListPlaceId);
    // The frame's screen rectangle is turned into dialog client coordinates by mapping its two
    // corners, so the list gets the frame's exact place in pixels.
    RECT box{};
    ::GetWindowRect(place, &box);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    ::ShowWindow(place, SW_HIDE);
    const HWND list = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        box.left, box.top, box.right - box.left, box.bottom - box.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), ::GetModuleHandleW(nullptr),
        nullptr);
    ::SendMessageW(list, WM_SETFONT, ::SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    // Check boxes give each item the tick that is read back on OK; full-row select highlights all
    // three columns.
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const char* headers[] = {formtexts::kTidyNameColumn, formtexts::kTidySectionsColumn,
                             formtexts::kTidyMadeColumn};
    // Widths are in pixels, and the name column takes what the other two leave: a 500-pixel list
    // gives 290, 90 and 110.
    const int widths[] = {box.right - box.left - 210, 90, 110};
    for (int c = 0; c < 3; ++c) {
        std::wstring header = wideFromUtf8(headers[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = header.data();
        column.cx = widths[c];
        ListView_InsertColumn(list, c, &column);
    }
    // Rows go in at their own index and the list has no sorting style, so item i stays rows[i].
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::wstring cells[] = {wideFromUtf8(rows[r].name), wideFromUtf8(rows[r].sections),
                                      wideFromUtf8(rows[r].made)};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.pszText = const_cast<wchar_t*>(cells[0].c_str());
        const int at = ListView_InsertItem(list, &item);
        for (int c = 1; c < 3; ++c)
            ListView_SetItemText(list, at, c, const_cast<wchar_t*>(cells[c].c_str()));
    }
    // The first row has the focus, so Space ticks it at once.
    ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ::SetFocus(list);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            fillList(dialog, *reinterpret_cast<State*>(lParam)->rows);
            return FALSE;  // the focus has been set
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                const HWND list = ::GetDlgItem(dialog, kListId);
                const int count = ListView_GetItemCount(list);
                // Indices go in ascending order. OK with nothing ticked gives an empty list, which
                // is still distinct from Cancel.
                for (int i = 0; i < count; ++i)
                    if (ListView_GetCheckState(list, i))
                        state->ticked.push_back(i);
                ::EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::optional<std::vector<int>> askTidyRows(HWND owner, const std::vector<TidyRow>& rows) {
    const short inner = kWidth - 2 * kMargin;
    // With the constants, the list is at y 29, the buttons at 156, and the dialog is 177 high and
    // 306 units wide inside the margins.
    const short listY = kMargin + kPromptHeight + 4;
    const short buttonY = static_cast<short>(listY + kListHeight + 7);
    const short height = static_cast<short>(buttonY + kButtonHeight + kMargin);
    DialogTemplate t;
    t.header(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, kWidth,
             height, wideFromUtf8(formtexts::kTidyCaption));
    t.item(SS_LEFT, kMargin, kMargin, inner, kPromptHeight, kPromptId, 0x0082,
           wideFromUtf8(formtexts::kTidyPrompt));
    // A static frame where the list view goes (a template names no list view by atom).
    t.item(SS_BLACKFRAME, kMargin, listY, inner, kListHeight, kListPlaceId, 0x0082, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP,
           static_cast<short>(kWidth - kMargin - 2 * kButtonWidth - 4), buttonY, kButtonWidth,
           kButtonHeight, IDOK, 0x0080, wideFromUtf8(formtexts::kOk));
    t.item(BS_PUSHBUTTON | WS_TABSTOP, static_cast<short>(kWidth - kMargin - kButtonWidth), buttonY,
           kButtonWidth, kButtonHeight, IDCANCEL, 0x0080, wideFromUtf8(formtexts::kCancel));
    State state{&rows, {}};
    const INT_PTR pressed = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), owner,
                                                      dialogProc, reinterpret_cast<LPARAM>(&state));
    // Cancel, Escape, the close box or a failed dialog call all return no value.
    if (pressed != IDOK)
        return std::nullopt;
    return state.ticked;
}
