#pragma once

#include <windows.h>

#include <optional>
#include <string>

// A modal dialog that asks for one line of text: `prompt` (its lines broken at "\n") above an
// edit box that starts as `current`, then OK and Cancel; captioned `caption`, centred on
// `owner`. What was typed after OK (or Enter), nothing after Cancel (or Escape). Built from a
// template in memory, so it needs no resource.
std::optional<std::wstring> askTextLine(HWND owner, const std::wstring& caption,
                                        const std::wstring& prompt, const std::wstring& current);
