/*
 * Offers the system's drives, or those a supplied provider returns, in a combo box. m_drives holds
 * the paths in the same order as the items, so one index selects both. Choosing an item emits
 * driveChosen with its path. driveOf picks the longest drive root that contains a folder, and
 * showDriveOf selects that drive. On Windows the drives come from Qt's drive list; elsewhere they
 * are "/" plus each ready mounted volume whose root is a folder, sorted and without duplicates.
 */
#include "app/DriveList.h"

#include "app/FolderName.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& folder, const fs::path& root) {
    // mismatch walks the root's and the folder's elements together; the folder is inside when
    // every element of the root matched.
    const auto [rootEnd, folderAt] =
        std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    // A root such as "/" ends in an empty element, which every path below it lacks.
    return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

}  // namespace

DriveList::DriveList(const Provider& drives, QWidget* parent)
    : QComboBox(parent), m_drives(drives ? drives() : systemDrives()) {
    for (const fs::path& drive : m_drives)
        addItem(textFromPath(drive));
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Checks the index against m_drives before reporting.
        if (index >= 0 && index < static_cast<int>(m_drives.size()))
            emit driveChosen(drive());
    });
}

fs::path DriveList::drive() const {
    const int index = currentIndex();
    if (index < 0 || index >= static_cast<int>(m_drives.size()))
        return {};
    return m_drives[static_cast<std::size_t>(index)];
}

fs::path DriveList::driveOf(const fs::path& folder) const {
    fs::path best;
    for (const fs::path& drive : m_drives) {
        // The longest containing root wins: for "/mnt/usb/x" with drives "/" and "/mnt/usb",
        // "/mnt/usb".
        if (isInside(folder, drive) && drive.native().size() > best.native().size())
            best = drive;
    }
    return best;
}

void DriveList::showDriveOf(const fs::path& folder) {
    const fs::path drive = driveOf(folder);
    const auto it = std::find(m_drives.begin(), m_drives.end(), drive);
    // A folder on no listed drive leaves the selection as it is.
    if (it != m_drives.end())
        setCurrentIndex(static_cast<int>(it - m_drives.begin()));
}

std::vector<fs::path> DriveList::systemDrives() {
    std::vector<fs::path> drives;
#ifdef _WIN32
    for (const QFileInfo& drive : QDir::drives())
        drives.push_back(pathFromText(QDir::toNativeSeparators(drive.absolutePath())));
#else
    drives.push_back("/");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Bind-mounted single files (containers) and volumes without a medium are no drives.
        if (!volume.isValid() || !volume.isReady() || !QFileInfo(volume.rootPath()).isDir())
            continue;
        drives.push_back(pathFromText(volume.rootPath()));
    }
    std::sort(drives.begin(), drives.end());
    // unique removes only adjacent repeats, so the sort must come first; it also removes "/" when
    // it is mounted as a volume.
    drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
#endif
    return drives;
}
