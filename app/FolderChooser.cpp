#include "app/FolderChooser.h"

#include "app/Dialogs.h"
#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FolderName.h"
#include "app/QtText.h"
#include "form/FormTexts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace fs = std::filesystem;

FolderChooser::FolderChooser(Controls controls, Dialogs& dialogs, MakeFolder makeFolder,
                             std::chrono::milliseconds newFolderPause, QWidget* dialogParent)
    : QObject(dialogParent),
      m_controls(controls),
      m_dialogs(dialogs),
      m_makeFolder(std::move(makeFolder)),
      m_newFolderPause(newFolderPause),
      m_dialogParent(dialogParent) {
    connect(m_controls.dirBackup, &DirList::pathChanged, this, &FolderChooser::remember);
    connect(m_controls.drive1, &DriveList::driveChosen, this, &FolderChooser::Drive1_Change);
    connect(m_controls.cmdNewDir, &QPushButton::clicked, this, &FolderChooser::CmdNewDir_Click);
}

void FolderChooser::start(const fs::path& folder) {
    m_controls.dirBackup->setPath(folder);
    remember(m_controls.dirBackup->path());
    m_controls.drive1->showDriveOf(m_controls.dirBackup->path());
}

void FolderChooser::remember(const fs::path& folder) {
    m_driveFolders[m_controls.drive1->driveOf(folder)] = folder;
}

void FolderChooser::Drive1_Change(const fs::path& drive) {
    // The backup folder as it was, to go back to if the drive cannot be read.
    const fs::path before = m_controls.dirBackup->path();
    // The folder last used on that drive, else its root.
    const auto known = m_driveFolders.find(drive);
    const fs::path target = known != m_driveFolders.end() ? known->second : drive;
    if (m_controls.dirBackup->setPath(target))
        return;
    // It could not be read: say so and go back; the drive list keeps showing that drive.
    m_dialogs.inform(m_dialogParent, qtext(formtexts::kInvalidDirectory));
    m_controls.dirBackup->setPath(before);
}

void FolderChooser::CmdNewDir_Click() {
    // That one folder, inside the backup folder the line under the list shows, as typed; an
    // empty name or a folder that cannot be made is told (by the form) and changes nothing.
    const fs::path created = m_makeFolder(utf8(m_controls.textNewDir->text()));
    if (created.empty())
        return;
    // A short pause while the window stays live, then the list shows it and opens it.
    QTimer::singleShot(m_newFolderPause, this, [this, created] {
        m_controls.dirBackup->refresh();
        if (m_controls.dirBackup->setPath(created))
            emit newFolderOpened(created);
    });
}
