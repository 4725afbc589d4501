#pragma once

#include <windows.h>

#include <vector>

// The windows' fonts: Arial in the point sizes of the layout table, made for one DPI. On a
// change of DPI a window makes a new set, gives its controls the new fonts, and only then lets
// the old set go. Thread: the window's.
class FontSet {
public:
    explicit FontSet(UINT dpi = 96) : m_dpi(dpi) {}
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Arial of that size; made on first use, valid until the set's end.
    HFONT arial(double pointSize, bool bold = false, bool italic = false);
    UINT dpi() const { return m_dpi; }

private:
    struct Entry {
        double pointSize;
        bool bold;
        bool italic;
        HFONT font;
    };
    UINT m_dpi;
    std::vector<Entry> m_fonts;
};
