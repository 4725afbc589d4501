#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A DLGTEMPLATE and its items, laid out as Windows reads them: WORD-aligned strings, each item
// on a DWORD boundary.
class DialogTemplate {
public:
    void header(DWORD style, WORD items, short cx, short cy, const std::wstring& caption) {
        DLGTEMPLATE t{};
        t.style = style;
        t.cdit = items;
        t.cx = cx;
        t.cy = cy;
        raw(&t, sizeof t);
        word(0);  // no menu
        word(0);  // the standard dialog class
        text(caption);
        word(8);  // DS_SETFONT: the point size, then the face
        text(L"MS Shell Dlg");
    }

    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const std::wstring& title) {
        align(4);
        DLGITEMTEMPLATE i{};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        raw(&i, sizeof i);
        word(0xFFFF);
        word(atom);
        text(title);
        word(0);  // no creation data
    }

    const DLGTEMPLATE* get() { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void raw(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; i += 2)
            word(static_cast<WORD>(bytes[i] | (i + 1 < size ? bytes[i + 1] << 8 : 0)));
    }
    void word(WORD w) { m_words.push_back(w); }
    void text(const std::wstring& s) {
        for (wchar_t c : s)
            word(static_cast<WORD>(c));
        word(0);
    }
    void align(std::size_t bytes) {
        while ((m_words.size() * 2) % bytes)
            word(0);
    }

    std::vector<WORD> m_words;
};
