#pragma once

#include <windows.h>

#include <filesystem>
#include <vector>

// The drive list (Drive1) on a drop-down combo box: the system's drives ("C:\", "D:\", ...).
// Choosing one is told to the window by CBN_SELCHANGE; the window then moves the folder list.
// Thread: the window's.
class DriveList {
public:
    void attach(HWND comboBox);
    HWND handle() const { return m_comboBox; }

    // The drive now chosen; empty when none is.
    std::filesystem::path drive() const;
    // The drive `folder` is on (its root: "C:\", or "\\server\share\").
    static std::filesystem::path driveOf(const std::filesystem::path& folder);
    // Shows the drive of `folder` as the chosen one.
    void showDriveOf(const std::filesystem::path& folder);

private:
    HWND m_comboBox = nullptr;
    std::vector<std::filesystem::path> m_drives;
};
