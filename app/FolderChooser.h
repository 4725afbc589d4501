#pragma once

#include <QObject>
#include <chrono>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

class Dialogs;
class DirList;
class DriveList;
class QLineEdit;
class QPushButton;
class QWidget;

// The backup folder's handlers: a drive change, and "New Folder". The folder itself is the
// current path of DirBackup and nothing else; the lists stay usable while a transfer runs.
class FolderChooser : public QObject {
    Q_OBJECT

public:
    struct Controls {
        DriveList* drive1;
        DirList* dirBackup;
        QLineEdit* textNewDir;
        QPushButton* cmdNewDir;
    };

    // Makes the folder typed in TextNewDir (UTF-8) inside the backup folder and returns it, or
    // says why not and returns an empty path (Form::CmdNewDir_Click).
    using MakeFolder = std::function<std::filesystem::path(const std::string& typedName)>;

    FolderChooser(Controls controls, Dialogs& dialogs, MakeFolder makeFolder,
                  std::chrono::milliseconds newFolderPause, QWidget* dialogParent);

    // Opens `folder` (the working folder at start-up) and shows its drive.
    void start(const std::filesystem::path& folder);

    void Drive1_Change(const std::filesystem::path& drive);
    void CmdNewDir_Click();

signals:
    // A new folder has been created and opened (after its pause).
    void newFolderOpened(const std::filesystem::path& folder);

private:
    void remember(const std::filesystem::path& folder);

    Controls m_controls;
    Dialogs& m_dialogs;
    MakeFolder m_makeFolder;
    std::chrono::milliseconds m_newFolderPause;
    QWidget* m_dialogParent;
    // Each drive's current folder, as the system keeps one per drive letter: picking a drive
    // goes back to where the user last was on it, else to its root.
    std::map<std::filesystem::path, std::filesystem::path> m_driveFolders;
};
