#pragma once

#include <QListWidget>

#include <filesystem>

// The folder list (DirBackup): the way from the root down to the current folder, each
// folder indented one step further, then the current folder's subfolders. A double-click
// (or Enter) on an entry opens that folder; the highlighted entry, however it got there (a
// click, the arrow keys, an opened folder), is the folder the window's transfers use.
class DirList : public QListWidget {
    Q_OBJECT

public:
    explicit DirList(QWidget* parent = nullptr);

    const std::filesystem::path& path() const { return m_path; }
    // Opens `folder`. False, with nothing changed, when it cannot be opened and listed.
    bool setPath(const std::filesystem::path& folder);
    // Reads the current folder's subfolders again.
    void refresh();

    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kLevelRole = Qt::UserRole + 1;

signals:
    void pathChanged(const std::filesystem::path& folder);
    // The highlighted entry is another folder than before.
    void highlighted(const std::filesystem::path& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open(QListWidgetItem* item);
    void fill(const std::vector<std::filesystem::path>& subfolders);
    void highlightMoved();

    std::filesystem::path m_path;
    std::filesystem::path m_highlighted;
    bool m_filling = false;
};
