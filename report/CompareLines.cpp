/*
 * Compares backup items with the controller's and shows the first difference readably. fileLines
 * and restoredLines cut a file's bytes at CR LF, dropping or keeping it; ItemComparer takes the
 * controller's items in order against those pieces and keeps only the first mismatch.
 * differenceLines then passes each side through shownLine, around the byte where the two sides
 * first differ, so both cut views start near the same place.
 */
#include "report/CompareLines.h"

#include "report/Texts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Bytes shown before the first difference when a long line has to be cut.
constexpr std::size_t kContextBefore = 20;
constexpr std::string_view kCut = "...";

// Uppercase \xHH for other bytes: 0x0D becomes "\x0D"; four characters plus the terminator fill
// `hex`.
std::string escapedByte(unsigned char byte) {
    if (byte == '\\')
        return "\\\\";
    if (byte >= 0x20 && byte <= 0x7E)
        return std::string(1, static_cast<char>(byte));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return hex;
}

// std::mismatch stops at the shorter end, so when `a` is a prefix of `b` the result is a.size().
std::size_t firstUnequalByte(std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(mismatch.first - a.begin());
}

}  // namespace

std::string shownLine(std::string_view bytes, std::size_t focus, std::size_t width) {
    std::string whole;
    for (const char c : bytes)
        whole += escapedByte(static_cast<unsigned char>(c));
    if (whole.size() <= width)
        return whole;

    // Start a little before the focus, at a byte boundary, so no escape is split; near the
    // end of the line start earlier, so the width is used.
    const std::size_t room = width - kCut.size();
    // Worked case, width 60 (room 57), plain 200-byte line, focus 100: start at 80; the 120 bytes
    // left exceed room, giving "..." + bytes 80 to 133 + "..." = 60 characters.
    std::size_t startByte =
        std::min(focus > kContextBefore ? focus - kContextBefore : 0, bytes.size());
    std::size_t tail = 0;
    for (std::size_t i = startByte; i < bytes.size(); ++i)
        tail += escapedByte(static_cast<unsigned char>(bytes[i])).size();
    // Moving back one whole byte at a time keeps an escape from being split. With focus 190 the
    // start moves from 170 back to 143, so the last 57 bytes fill the width.
    while (startByte > 0) {
        const std::size_t before =
            escapedByte(static_cast<unsigned char>(bytes[startByte - 1])).size();
        if (tail + before > room)
            break;
        tail += before;
        --startByte;
    }
    std::string shown = startByte > 0 ? std::string(kCut) : std::string();
    if (tail <= room) {
        for (std::size_t i = startByte; i < bytes.size(); ++i)
            shown += escapedByte(static_cast<unsigned char>(bytes[i]));
        return shown;
    }
    // shown.size() already counts a leading "...", so both marks together stay within width.
    for (std::size_t i = startByte; i < bytes.size(); ++i) {
        const std::string next = escapedByte(static_cast<unsigned char>(bytes[i]));
        if (shown.size() + next.size() > room)
            break;
        shown += next;
    }
    return shown + std::string(kCut);
}

// A trailing CR LF leaves no empty last line, and empty bytes give no lines.
std::vector<std::string> fileLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes);
            break;
        }
        lines.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 2);
    }
    return lines;
}

std::vector<std::string> restoredLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 2;
        lines.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return lines;
}

ItemComparer::ItemComparer(std::vector<std::string> backup, Equal equal)
    : m_backup(std::move(backup)), m_equal(std::move(equal)) {}

void ItemComparer::take(const std::string& controllerItem) {
    // Counts every item, even after a difference, so difference() can still tell whether the
    // controller ended first.
    const std::size_t index = m_taken++;
    if (m_first)
        return;
    // The controller sent more than the backup holds: the backup side is empty.
    if (index >= m_backup.size()) {
        m_first = FirstDifference{index + 1, std::nullopt, controllerItem};
        return;
    }
    const std::string& backupItem = m_backup[index];
    const bool same = m_equal ? m_equal(backupItem, controllerItem) : backupItem == controllerItem;
    if (!same)
        m_first = FirstDifference{index + 1, backupItem, controllerItem};
}

std::optional<FirstDifference> ItemComparer::difference() const {
    if (m_first)
        return m_first;
    // The controller ended first.
    if (m_taken < m_backup.size())
        return FirstDifference{m_taken + 1, m_backup[m_taken], std::nullopt};
    return std::nullopt;
}

std::vector<std::string> differenceLines(const FirstDifference& d, std::string_view absent) {
    // With one side absent there is nothing to align, so both views start at byte 0.
    std::size_t focus = 0;
    if (d.backup && d.controller)
        focus = firstUnequalByte(*d.backup, *d.controller);
    auto side = [&](std::string_view label, const std::optional<std::string>& item) {
        return std::string(label) + (item ? shownLine(*item, focus) : std::string(absent));
    };
    return {side(texts::kBackupSide, d.backup), side(texts::kControllerSide, d.controller)};
}
