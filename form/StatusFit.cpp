#include "form/StatusFit.h"

#include <algorithm>

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && continuation(text[i + n]))
            ++n;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string joined(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i)
        out += chars[i];
    return out;
}

bool separator(std::string_view c) {
    return c == "/" || c == "\\";
}

// A word wider than the box, broken into pieces that each fit (one character at least).
void breakWord(const std::string& word, const TextWidth& width, int boxWidth,
               std::vector<std::string>& lines) {
    std::string piece;
    for (std::string_view c : characters(word)) {
        if (!piece.empty() && width(piece + std::string(c)) > boxWidth) {
            lines.push_back(piece);
            piece.clear();
        }
        piece += c;
    }
    if (!piece.empty())
        lines.push_back(piece);
}

bool fits(const std::string& text, const StatusBox& box) {
    return static_cast<int>(wrapStatus(text, box.width, box.boxWidth).size()) <= box.lines;
}

// The text with each path in it replaced by itself shortened to `chars` characters.
std::string withPathsShortened(std::string text, const std::vector<std::string>& paths,
                               std::size_t chars) {
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        const std::string shorter = shortenMiddle(path, chars);
        for (std::size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + shorter.size()))
            text.replace(at, path.size(), shorter);
    }
    return text;
}

// The first `lines` lines of the text, the last ended by the ellipsis where it fits.
std::string cutToBox(const std::string& text, const StatusBox& box) {
    std::vector<std::string> lines = wrapStatus(text, box.width, box.boxWidth);
    lines.resize(static_cast<std::size_t>(std::max(1, box.lines)));
    std::string& last = lines.back();
    std::vector<std::string_view> chars = characters(last);
    std::size_t keep = chars.size();
    while (keep > 0 && box.width(joined(chars, 0, keep) + std::string(kEllipsis)) > box.boxWidth)
        --keep;
    last = joined(chars, 0, keep);
    while (!last.empty() && last.back() == ' ')
        last.pop_back();
    last += kEllipsis;
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " ") + line;
    return out;
}

}  // namespace

std::vector<std::string> wrapStatus(const std::string& text, const TextWidth& width, int boxWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (width(longer) <= boxWidth) {
            line = longer;
        } else {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            if (width(word) <= boxWidth) {
                line = word;
            } else {
                breakWord(word, width, boxWidth, lines);
                if (!lines.empty()) {
                    line = lines.back();
                    lines.pop_back();
                }
            }
        }
        start = end + 1;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

std::string shortenMiddle(const std::string& path, std::size_t chars) {
    const std::vector<std::string_view> all = characters(path);
    if (all.size() <= chars)
        return path;
    // The last folder (or file) stays whole, with its separator: that is what names it.
    std::size_t lastStart = all.size();
    while (lastStart > 0 && !separator(all[lastStart - 1]))
        --lastStart;
    if (lastStart > 0)
        --lastStart;
    const std::size_t tailMin = all.size() - lastStart;
    const std::size_t room = chars > tailMin + 1 ? chars - 1 : tailMin;  // one for "…"
    // The end: the longest run of whole folders in half the room, the last one at least.
    std::size_t tailFrom = lastStart;
    for (std::size_t i = lastStart; i-- > 0;) {
        if (all.size() - i > std::max(tailMin, room / 2))
            break;
        if (separator(all[i]))
            tailFrom = i;
    }
    const std::size_t tail = all.size() - tailFrom;
    // The start: whole folders in what is left; the bare characters when none fits.
    const std::size_t headRoom = room > tail ? room - tail : 0;
    std::size_t head = 0;
    for (std::size_t i = 0; i < headRoom && i < tailFrom; ++i) {
        if (separator(all[i]))
            head = i + 1;
    }
    if (head == 0)
        head = std::min(headRoom, tailFrom);
    if (head >= tailFrom)
        return path;
    return joined(all, 0, head) + std::string(kEllipsis) + joined(all, tailFrom, all.size());
}

FittedStatus fitStatus(const std::string& text, const std::vector<std::string>& paths,
                       const StatusBox& box) {
    if (!box.width || box.boxWidth <= 0 || box.lines <= 0 || fits(text, box))
        return {text, true};
    // Paths shorter and shorter, down to their last folder, until the text fits.
    std::size_t longest = 0;
    for (const std::string& path : paths) {
        if (text.find(path) != std::string::npos)
            longest = std::max(longest, characters(path).size());
    }
    std::string shorter = text;
    for (std::size_t chars = longest; chars > 0;) {
        chars = chars * 3 / 4;
        shorter = withPathsShortened(text, paths, chars);
        if (fits(shorter, box))
            return {shorter, false};
        if (chars < 8)
            break;
    }
    return {cutToBox(shorter, box), false};
}
