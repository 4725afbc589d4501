#pragma once

#include <windows.h>

#include <filesystem>
#include <vector>

// The folder list (DirBackup) on a list box: the way from the drive's root down to the current
// folder, each folder indented one step further, then the current folder's subfolders, sorted
// by name. A double-click (or Enter) opens the entry under it; the highlighted entry is the
// folder the window's transfers use (the window tells the form each time it moves). The list
// box is owner-drawn for the indentation and keeps its entries' names as strings (LB_GETTEXT
// reads them).
// Thread: the window's.
class FolderList {
public:
    void attach(HWND listBox) { m_listBox = listBox; }
    HWND handle() const { return m_listBox; }

    const std::filesystem::path& path() const { return m_path; }
    // Opens `folder`. False, with nothing changed, when it cannot be opened and listed.
    bool setPath(const std::filesystem::path& folder);
    // Reads the current folder's subfolders again.
    void refresh();
    // Opens the highlighted entry (a double-click, or Enter). True when the path changed.
    bool openSelected();
    // The highlighted entry's folder; empty when none is highlighted.
    std::filesystem::path selected() const;

    // WM_DRAWITEM of the list box: an entry indented by its depth.
    void draw(const DRAWITEMSTRUCT& item, UINT dpi) const;

private:
    void fill(const std::vector<std::filesystem::path>& subfolders);

    HWND m_listBox = nullptr;
    std::filesystem::path m_path;
    std::vector<std::filesystem::path> m_entries;  // each list entry's folder
};
