#pragma once

#include <string_view>

// The form's own log, one line per message on standard error, safe from any thread:
// "korvane.form: ..." what the window asked of the link thread and what came back. Warnings
// are always written; the rest only when KORVANE_FORM_DEBUG is set (to anything but "0").
namespace formlog {

bool debugEnabled();
void debug(std::string_view text);
void warning(std::string_view text);

}  // namespace formlog
