/*
 * Builds captions whose access key is marked with '&', and steps through tabs in a circle.
 */
#include "form/Keyboard.h"

#include "form/FormTexts.h"

#include <cctype>

std::string withAccessKey(std::string_view caption, char key) {
    std::string marked;
    marked.reserve(caption.size() + 4);
    bool done = false;
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    for (const char c : caption) {
        if (c == '&') {
            marked += "&&";
            continue;
        }
        // Only the first case-insensitive match is marked, and each '&' already there is doubled;
        // "Save & quit" with 's' gives "&Save && quit".
        if (!done && lower(c) == lower(key)) {
            marked += '&';
            done = true;
        }
        marked += c;
    }
    return marked;
}

int switchedTab(int current, TabStep step, int tabCount) {
    if (tabCount <= 0)
        return 0;
    // An out-of-range current tab counts as tab 0.
    const int from = current < 0 || current >= tabCount ? 0 : current;
    // Previous adds tabCount - 1, which steps back one with no negative remainder; from tab 0 of 3
    // this gives (0 + 2) % 3 = 2.
    const int by = step == TabStep::Next ? 1 : tabCount - 1;
    return (from + by) % tabCount;
}

std::string questionOkCaption() {
    return withAccessKey(formtexts::kOk, 'O');
}
