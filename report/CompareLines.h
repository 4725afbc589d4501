#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Comparing what a backup holds with what the controller sent, and showing a difference.
// Plain functions over bytes: no line, no view.

// The widest a shown line gets, in characters.
inline constexpr std::size_t kShownWidth = 60;

// A line's bytes as the user is shown them: printable ASCII as it is, a backslash doubled,
// every other byte (control bytes, bytes above 126) as \xHH, so that a changed invisible byte
// is still seen. A line longer than `width` is cut, marked "..." where something was left
// out; the part shown starts a little before byte `focus` (where it differs from the other
// side), so that the difference is in view.
std::string shownLine(std::string_view bytes, std::size_t focus = 0,
                      std::size_t width = kShownWidth);

// A file's lines as a backup writes them: each ended by CR LF. Bytes after the last CR LF
// make a last line of their own.
std::vector<std::string> fileLines(std::string_view bytes);

// A file's bytes cut after each CR LF, each piece keeping its CR LF; bytes after the last CR LF
// make a last piece without one. Joined, the pieces are the file again, byte for byte. A
// backup of a controller writes each of its lines with CR LF behind it, so the controller's
// lines so ended equal these pieces exactly when a restore of the file sends what the
// controller holds.
std::vector<std::string> restoredLines(std::string_view bytes);

// The first place where the backup and the controller differ: its position (from 1) and what
// each side holds there; nothing when that side ended before it.
struct FirstDifference {
    std::size_t position = 0;
    std::optional<std::string> backup;
    std::optional<std::string> controller;
};

// Compares the controller's items (lines of a section, values of a recipe) with the backup's
// as they come, one at a time, keeping only the first difference: a section of any length is
// compared without being held in memory.
class ItemComparer {
public:
    using Equal = std::function<bool(const std::string& backup, const std::string& controller)>;

    explicit ItemComparer(std::vector<std::string> backup, Equal equal = {});

    void take(const std::string& controllerItem);
    // Forgets every item taken, for a read that starts over.
    void restart() {
        m_taken = 0;
        m_first.reset();
    }
    // After the controller's last item: the first difference, or nothing when both sides
    // hold the same items.
    std::optional<FirstDifference> difference() const;

private:
    std::vector<std::string> m_backup;
    Equal m_equal;
    std::size_t m_taken = 0;
    std::optional<FirstDifference> m_first;
};

// The two lines shown under "differs at ...": the backup's item and the controller's, each
// cut around the first byte where they differ; `absent` stands for a side that has none.
std::vector<std::string> differenceLines(const FirstDifference& difference,
                                         std::string_view absent);
