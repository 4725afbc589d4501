#pragma once

#include <string>
#include <string_view>

// The window's keyboard, the same in every view: the access keys of the menus and of the
// questions' OK button, and which tab the tab-switching keys show. A view only maps its
// toolkit's keys to these.

// `caption` with its access key marked as both toolkits mark it: an ampersand before the first
// `key` (either case), and every ampersand of the caption itself doubled so it shows as one.
// The caption as shown stays the same text; the letter is only underlined. Without `key` in
// the caption nothing is marked.
std::string withAccessKey(std::string_view caption, char key);

// The OK button of the questions (message boxes with OK and Cancel): "&OK", so Alt+O answers
// OK as a click does.
std::string questionOkCaption();

// The keys that switch the tabs: Ctrl+Tab and Ctrl+PageDown show the next tab, Ctrl+Shift+Tab
// and Ctrl+PageUp the one before, round from the last to the first and back.
enum class TabStep { Next, Previous };
int switchedTab(int current, TabStep step, int tabCount);
