#pragma once

#include "form/FormView.h"

#include <windows.h>

#include <optional>
#include <vector>

// "Tidy incomplete backups…" as a modal dialog centred on `owner`: the prompt, a list with a
// box to tick on each row (Space ticks the focused one), OK and Cancel. The indices of the
// rows ticked after OK, nothing after Cancel or Escape. Built from a template in memory.
std::optional<std::vector<int>> askTidyRows(HWND owner, const std::vector<TidyRow>& rows);
