/*
 * Makes Arial fonts for one DPI on first request and keeps them by size and style, so a repeated
 * request returns the same handle. The destructor deletes every font it made, which is why copying
 * is disabled.
 */
#include "win/FontSet.h"

#include <cmath>

FontSet::~FontSet() {
    for (const Entry& e : m_fonts)
        ::DeleteObject(e.font);
}

HFONT FontSet::arial(double pointSize, bool bold, bool italic) {
    // A linear search with an exact comparison of the double, so a size is found again only when
    // it is the same value.
    for (const Entry& e : m_fonts)
        if (e.pointSize == pointSize && e.bold == bold && e.italic == italic)
            return e.font;
    LOGFONTW lf{};
    // A negative height asks for the character height, as a point size means it.
    lf.lfHeight = -static_cast<LONG>(std::lround(pointSize * m_dpi / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, L"Arial", LF_FACESIZE);
    const HFONT font = ::CreateFontIndirectW(&lf);
    m_fonts.push_back({pointSize, bold, italic, font});
    return font;
}
