/*
 * Shows a status text in a modal dialog built from an in-memory template, with a read-only
 * multi-line edit box, a Copy button and a Close button. showStatusDetails lays out the template
 * and passes the address of the caller's text as the dialog parameter. dialogProc keeps that
 * pointer in the dialog's DWLP_USER slot, fills the box from it with line breaks made CR LF, and
 * hands it to copyToClipboard when Copy is pressed.
 */
#include "win/StatusDetailsDialog.h"

#include "win/DialogTemplate.h"

#include <cstring>

namespace {

constexpr WORD kTextId = 100;
constexpr WORD kCopyId = 101;

// Dialog units.
constexpr short kWidth = 280;
constexpr short kTextHeight = 80;
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// The edit box shows a line break only as CR LF.
std::wstring withCrLf(const std::wstring& text) {
    // Each lone CR, lone LF or CR LF pair becomes one CR LF, so "a\nb\r\nc\r" gives
    // "a\r\nb\r\nc\r\n".
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            out += L"\r\n";
            // A CR directly followed by LF is one break, so that LF is skipped rather than
            // doubled.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // This is the pointer set by showStatusDetails. It stays valid because the dialog is
            // modal and ends before that call returns.
            const auto* text = reinterpret_cast<const std::wstring*>(lParam);
            ::SetDlgItemTextW(dialog, kTextId, withCrLf(*text).c_str());
            ::SetFocus(::GetDlgItem(dialog, IDCANCEL));
            return FALSE;  // the focus has been set
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kCopyId) {
                const auto* text =
                    reinterpret_cast<const std::wstring*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                copyToClipboard(dialog, *text);
                return TRUE;
            }
            // Close, Escape and Enter all end the dialog the same way, and its result is not read.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

bool copyToClipboard(HWND owner, const std::wstring& text) {
    if (!::OpenClipboard(owner))
        return false;
    ::EmptyClipboard();
    // The copy includes the terminating null, so "abc" takes 4 wide characters, 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    bool done = false;
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* at = ::GlobalLock(memory)) {
            std::memcpy(at, text.c_str(), bytes);
            ::GlobalUnlock(memory);
            done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        // The clipboard owns the memory once it took it.
        if (!done)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
    return done;
}

void showStatusDetails(HWND owner, const std::wstring& caption, const std::wstring& text,
                       const std::wstring& copy, const std::wstring& close) {
    // With the constants, the buttons sit at y 94, the dialog is 115 high, and the edit box is 266
    // wide between the margins.
    const short buttonY = static_cast<short>(kMargin + kTextHeight + 7);
    const short height = static_cast<short>(buttonY + kButtonHeight + kMargin);
    const short inner = kWidth - 2 * kMargin;

    DialogTemplate t;
    t.header(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 3, kWidth,
             height, caption);
    t.item(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
           kMargin, kMargin, inner, kTextHeight, kTextId, 0x0081, L"");
    // Copy sits one button width and a 4-unit gap left of Close: x 169 against 223.
    t.item(BS_PUSHBUTTON | WS_TABSTOP, static_cast<short>(kWidth - kMargin - 2 * kButtonWidth - 4),
           buttonY, kButtonWidth, kButtonHeight, kCopyId, 0x0080, copy);
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, static_cast<short>(kWidth - kMargin - kButtonWidth),
           buttonY, kButtonWidth, kButtonHeight, IDCANCEL, 0x0080, close);
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), owner, dialogProc,
                              reinterpret_cast<LPARAM>(&text));
}
