#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How a status is fitted into the status line's box without ever shrinking its font: wrapped
// at blanks into the lines the box holds, in the window's normal font. A text that does not
// fit has its long paths shortened in the middle ("/home/ann/…/Plant 7/Backups"), keeping a
// path's last folders, never its end; one that still does not fit shows as many lines as the
// box holds, the last one ended by "…". The whole text stays one click away (the details box)
// and in the tooltip; the conclusion comes first, so what the line loses is detail.
//
// Texts are UTF-8; a text is never cut inside a character.

// The width of a text in the status's font, in the view's own units (pixels).
using TextWidth = std::function<int(std::string_view text)>;

// The status line's box as the view measures it. A box with no width shows every text whole.
struct StatusBox {
    TextWidth width;
    int boxWidth = 0;
    int lines = 0;
};

struct FittedStatus {
    std::string shown;
    bool whole = true;  // `shown` is the text itself
};

// `paths`: the paths the text holds, as they appear in it, which may be shortened.
FittedStatus fitStatus(const std::string& text, const std::vector<std::string>& paths,
                       const StatusBox& box);

// The lines `text` wraps into at `boxWidth`: at blanks, a word wider than the box broken
// where it must be.
std::vector<std::string> wrapStatus(const std::string& text, const TextWidth& width, int boxWidth);

// `path` in at most `chars` characters (at least its last folder and the ellipsis): its start
// and its end kept, the middle given as "…". A path that fits already comes back as it is.
std::string shortenMiddle(const std::string& path, std::size_t chars);
