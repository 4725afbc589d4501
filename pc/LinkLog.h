#pragma once

#include <string_view>

// The link's own log, one line per message on standard error, safe from any thread.
//   "korvane.link: ..."       opening, closing and losing ports. Warnings (a lost port) are
//                             always written; the rest only when KORVANE_LINK_DEBUG is set.
//   "korvane.link.wire: ..."  every byte that crosses the line, in hex; only when
//                             KORVANE_WIRE_TRACE is set.
// A variable counts as set when it holds anything but nothing or "0". Both are read once.
namespace linklog {

bool debugEnabled();
bool wireEnabled();

void debug(std::string_view text);
void warning(std::string_view text);
// `direction` is "rx" or "tx"; the bytes are written as two hex digits each.
void wire(std::string_view direction, std::string_view bytes);

}  // namespace linklog
