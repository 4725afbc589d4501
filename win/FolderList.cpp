/*
 * Keeps a list box showing the way from the root down to the current folder, then that folder's
 * subfolders. m_entries holds each row's full path in row order. setPath and openSelected open a
 * folder through openFolder, and refresh reads subfoldersOf; each then calls fill, which rebuilds
 * the rows and m_entries together and stores each row's depth as its item data. draw reads that
 * depth to indent the row. m_path changes only when a folder has been opened.
 */
#include "win/FolderList.h"

#include "form/FolderTree.h"
#include "win/Dpi.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One step of indentation, at 96 dots per inch.
constexpr int kIndentPixels = 10;

std::wstring entryName(const fs::path& folder) {
    // A root such as "C:\" has no relative part and an empty filename, so it is shown whole.
    return folder.has_relative_path() ? folder.filename().wstring() : folder.wstring();
}

}  // namespace

bool FolderList::setPath(const fs::path& folder) {
    auto opened = openFolder(folder);
    if (!opened)
        return false;
    // m_path takes the path that openFolder returns, not the argument as given.
    m_path = std::move(opened->path);
    fill(opened->subfolders);
    return true;
}

void FolderList::refresh() {
    // When the folder cannot be read again, the list keeps its rows.
    if (const auto subfolders = subfoldersOf(m_path))
        fill(*subfolders);
}

fs::path FolderList::selected() const {
    const LRESULT index = ::SendMessageW(m_listBox, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return {};
    return m_entries[static_cast<std::size_t>(index)];
}

bool FolderList::openSelected() {
    const LRESULT index = ::SendMessageW(m_listBox, LB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return false;
    const fs::path before = m_path;
    // Opening the highlighted current folder again refills the list, yet returns false because the
    // path is unchanged.
    return setPath(m_entries[static_cast<std::size_t>(index)]) && m_path != before;
}

void FolderList::fill(const std::vector<fs::path>& subfolders) {
    ::SendMessageW(m_listBox, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(m_listBox, LB_RESETCONTENT, 0, 0);
    m_entries.clear();
    // Ancestors get depths 0, 1, 2, … and the subfolders one more than the current folder. For
    // example, C:\, C:\a and C:\a\b get 0, 1 and 2, and b's subfolders get 3.
    LPARAM level = 0;
    // This ends as the index of the last ancestor row, which is the current folder. It stays 0
    // when there are no ancestors.
    LRESULT current = 0;
    for (const fs::path& folder : foldersFromRoot(m_path)) {
        current = ::SendMessageW(m_listBox, LB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(entryName(folder).c_str()));
        ::SendMessageW(m_listBox, LB_SETITEMDATA, static_cast<WPARAM>(current), level++);
        m_entries.push_back(folder);
    }
    for (const fs::path& folder : subfolders) {
        const LRESULT i = ::SendMessageW(m_listBox, LB_ADDSTRING, 0,
                                         reinterpret_cast<LPARAM>(entryName(folder).c_str()));
        ::SendMessageW(m_listBox, LB_SETITEMDATA, static_cast<WPARAM>(i), level);
        m_entries.push_back(folder);
    }
    // The current folder is the highlighted entry.
    ::SendMessageW(m_listBox, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    ::SendMessageW(m_listBox, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_listBox, nullptr, TRUE);
}

void FolderList::draw(const DRAWITEMSTRUCT& item, UINT dpi) const {
    // An itemID of -1 comes with an empty list that has the focus; then only the focus rectangle
    // can be drawn.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const auto index = static_cast<std::size_t>(item.itemID);
    if (index < m_entries.size()) {
        RECT text = item.rcItem;
        // The indent is depth times 10 pixels at 96 dpi, written in twips so that scaleTwips can
        // scale it, plus a 2-pixel margin. At 192 dpi, depth 2 gives 40 + 4 pixels.
        text.left +=
            scaleTwips(static_cast<int>(item.itemData) * kIndentPixels * kTwipsPerPixel, dpi) +
            scaleTwips(2 * kTwipsPerPixel, dpi);
        ::SetBkMode(item.hDC, TRANSPARENT);
        ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const std::wstring name = entryName(m_entries[index]);
        ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The focus rectangle is drawn last, over the text.
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}
