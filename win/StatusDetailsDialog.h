#pragma once

#include <windows.h>

#include <string>

// The details box: `text` (the whole status) in a read-only box that can be selected and
// copied from, a Copy button that puts it all on the clipboard, and Close (also Escape and
// Enter); captioned `caption`, centred on `owner`. Modal; built from a template in memory.
void showStatusDetails(HWND owner, const std::wstring& caption, const std::wstring& text,
                       const std::wstring& copy, const std::wstring& close);

// Puts `text` on the clipboard as Unicode text; false when the clipboard could not be had.
bool copyToClipboard(HWND owner, const std::wstring& text);
