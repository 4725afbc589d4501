/*
 * Lists the system's drive roots in a combo box and maps between the combo's selection and those
 * roots. attach must run first: it keeps the handle and fills m_drives. drive() and showDriveOf
 * use the combo's item index as an index into m_drives, so the items must keep the order they were
 * added in.
 */
#include "win/DriveList.h"

#include <algorithm>

namespace fs = std::filesystem;

void DriveList::attach(HWND comboBox) {
    m_comboBox = comboBox;
    m_drives.clear();
    // "C:\<nul>D:\<nul><nul>"
    wchar_t names[512] = {};
    // The length passed leaves room for the final nul. A return of 0 (failure), or one not below
    // the buffer's size (the buffer was too small), adds no drive.
    const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(std::size(names) - 1), names);
    // Each step skips a name and its nul; the empty string after the last name ends the walk.
    for (const wchar_t* at = names; n > 0 && n < std::size(names) && *at; at += lstrlenW(at) + 1)
        m_drives.emplace_back(at);
    for (const fs::path& drive : m_drives) {
        // Shown as the drive list always showed them: "c:".
        std::wstring shown = drive.root_name().wstring();
        ::CharLowerBuffW(shown.data(), static_cast<DWORD>(shown.size()));
        ::SendMessageW(m_comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

fs::path DriveList::drive() const {
    const LRESULT index = ::SendMessageW(m_comboBox, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is chosen.
    if (index < 0 || static_cast<std::size_t>(index) >= m_drives.size())
        return {};
    return m_drives[static_cast<std::size_t>(index)];
}

fs::path DriveList::driveOf(const fs::path& folder) {
    return folder.root_path();
}

void DriveList::showDriveOf(const fs::path& folder) {
    const std::wstring root = driveOf(folder).wstring();
    const auto it = std::find_if(m_drives.begin(), m_drives.end(), [&](const fs::path& drive) {
        // The comparison ignores case, so a root spelled "c:\" still matches "C:\". A root that
        // matches no entry, such as a share, leaves the selection as it was.
        return ::lstrcmpiW(drive.c_str(), root.c_str()) == 0;
    });
    if (it != m_drives.end())
        ::SendMessageW(m_comboBox, CB_SETCURSEL, static_cast<WPARAM>(it - m_drives.begin()), 0);
}
