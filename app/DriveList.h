#pragma once

#include <QComboBox>

#include <filesystem>
#include <functional>
#include <vector>

// The drive list (Drive1): drive letters on Windows; elsewhere the root and every mounted
// volume. The user's pick comes as driveChosen; the list itself never follows the folder
// list (after a failed change it keeps showing the drive that failed).
class DriveList : public QComboBox {
    Q_OBJECT

public:
    using Provider = std::function<std::vector<std::filesystem::path>()>;

    explicit DriveList(const Provider& drives, QWidget* parent = nullptr);

    std::filesystem::path drive() const;
    // Shows the drive that holds `folder` (the longest drive root above it).
    void showDriveOf(const std::filesystem::path& folder);
    std::filesystem::path driveOf(const std::filesystem::path& folder) const;

    static std::vector<std::filesystem::path> systemDrives();

signals:
    void driveChosen(const std::filesystem::path& drive);

private:
    std::vector<std::filesystem::path> m_drives;
};
