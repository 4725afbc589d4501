/*
 * Asks for one line of text in a modal dialog built from an in-memory template, with a prompt
 * sized to its line count, an edit box, OK and Cancel. An Answer is passed by address as the
 * dialog parameter and kept in DWLP_USER, and it seeds the edit box. On OK, what was typed is
 * copied into it, and only then does askTextLine return the text.
 */
#include "TextLineDialog.h"

#include "DialogTemplate.h"

namespace {

constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;

// Dialog units: the prompt's lines, the edit box and the buttons below them.
constexpr short kWidth = 260;
constexpr short kMargin = 7;
constexpr short kLineHeight = 9;
constexpr short kEditHeight = 14;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// Lives on askTextLine's stack for the whole modal call; current is read on open, and typed is
// written only on OK.
struct Answer {
    const std::wstring* current;
    std::wstring typed;
};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The Answer from askTextLine. Its starting text is put in the box, all of it selected
            // so that typing replaces it, and the box takes the focus.
            const auto* answer = reinterpret_cast<Answer*>(lParam);
            ::SetDlgItemTextW(dialog, kEditId, answer->current->c_str());
            ::SendDlgItemMessageW(dialog, kEditId, EM_SETSEL, 0, -1);
            ::SetFocus(::GetDlgItem(dialog, kEditId));
            return FALSE;  // the focus has been set
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* answer = reinterpret_cast<Answer*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                const HWND edit = ::GetDlgItem(dialog, kEditId);
                // Sized for the text plus the terminating null, then cut to the count
                // GetWindowTextW reports as copied.
                std::wstring typed(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1,
                                   L'\0');
                typed.resize(static_cast<std::size_t>(
                    ::GetWindowTextW(edit, typed.data(), static_cast<int>(typed.size()))));
                answer->typed = typed;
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

std::optional<std::wstring> askTextLine(HWND owner, const std::wstring& caption,
                                        const std::wstring& prompt, const std::wstring& current) {
    // One line more than the prompt has LF characters, so "Name:\nMax 8 letters" is 2 lines.
    short lines = 1;
    for (wchar_t c : prompt)
        lines += c == L'\n' ? 1 : 0;
    std::wstring promptText;
    // Each LF is written as CR LF in the text the static control shows.
    for (wchar_t c : prompt) {
        if (c == L'\n')
            promptText += L'\r';
        promptText += c;
    }
    // For 2 lines the prompt is 18 high, the edit box is at y 29, the buttons at 50, and the
    // dialog is 71 high.
    const short promptHeight = static_cast<short>(lines * kLineHeight);
    const short editY = static_cast<short>(kMargin + promptHeight + 4);
    const short buttonY = static_cast<short>(editY + kEditHeight + 7);
    const short height = static_cast<short>(buttonY + kButtonHeight + kMargin);
    const short inner = kWidth - 2 * kMargin;

    DialogTemplate t;
    t.header(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, kWidth,
             height, caption);
    t.item(SS_LEFT, kMargin, kMargin, inner, promptHeight, kPromptId, 0x0082, promptText);
    t.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin, editY, inner, kEditHeight, kEditId,
           0x0081, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP,
           static_cast<short>(kWidth - kMargin - 2 * kButtonWidth - 4), buttonY, kButtonWidth,
           kButtonHeight, IDOK, 0x0080, L"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, static_cast<short>(kWidth - kMargin - kButtonWidth), buttonY,
           kButtonWidth, kButtonHeight, IDCANCEL, 0x0080, L"Cancel");

    Answer answer{&current, {}};
    const INT_PTR pressed = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), t.get(), owner, dialogProc, reinterpret_cast<LPARAM>(&answer));
    // Cancel, Escape, the close box and a failed dialog call all give something other than IDOK.
    if (pressed != IDOK)
        return std::nullopt;
    return answer.typed;
}
