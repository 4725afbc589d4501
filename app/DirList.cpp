/*
 * Lists the folders from the root down to the current folder, each one level deeper, followed by
 * the current folder's subfolders at the next level. Each item carries its path text and depth in
 * two data roles, and IndentDelegate reads the depth to shift the item to the right. setPath and
 * refresh rebuild the list through fill, which makes the open folder the current item and then
 * reports any change of the highlighted folder. Double-click and Enter open an item through
 * setPath. m_filling silences the currentItemChanged signals that fire while the list is rebuilt.
 */
#include "app/DirList.h"

#include "app/FolderName.h"
#include "form/FolderTree.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kIndentPixels = 10;

// Indents each entry by its depth below the root.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        // Depth 3 shifts the whole cell, icon and text, 30 pixels right.
        indented.rect.adjust(index.data(DirList::kLevelRole).toInt() * kIndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
        // The entry the arrow keys move from shows a dotted frame while the list has the
        // focus, whatever the style draws of its own (some draw none in item views).
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            QPen pen(option.palette.color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(indented.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }
};

QString entryName(const fs::path& folder) {
    // A root such as "/" or "C:\" has no relative part, so it shows its whole path; any other
    // folder shows only its last name.
    return folder.has_relative_path() ? textFromPath(folder.filename()) : textFromPath(folder);
}

}  // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirList::open);
    connect(this, &QListWidget::currentItemChanged, this, [this] {
        if (!m_filling)
            highlightMoved();
    });
}

void DirList::highlightMoved() {
    const QListWidgetItem* item = currentItem();
    if (!item)
        return;
    fs::path folder = pathFromText(item->data(kPathRole).toString());
    // The signal fires only when the folder differs from the last one reported, so refilling the
    // list at the same folder stays quiet.
    if (folder == m_highlighted)
        return;
    m_highlighted = std::move(folder);
    emit highlighted(m_highlighted);
}

bool DirList::setPath(const fs::path& folder) {
    auto opened = openFolder(folder);
    if (!opened)
        return false;
    // Compared before the move. The list is refilled either way, but pathChanged fires only for a
    // different folder.
    const bool moved = opened->path != m_path;
    m_path = std::move(opened->path);
    fill(opened->subfolders);
    if (moved)
        emit pathChanged(m_path);
    return true;
}

void DirList::refresh() {
    if (const auto subfolders = subfoldersOf(m_path))
        fill(*subfolders);
}

void DirList::fill(const std::vector<fs::path>& subfolders) {
    // clear() and setCurrentItem emit currentItemChanged at each step; the flag keeps those from
    // reporting.
    m_filling = true;
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int level = 0;
    for (const fs::path& folder : foldersFromRoot(m_path)) {
        auto* item = new QListWidgetItem(openIcon, entryName(folder), this);
        item->setData(kPathRole, textFromPath(folder));
        item->setData(kLevelRole, level++);
        // Each folder of the chain becomes current in turn, which leaves the last one, the open
        // folder, current.
        setCurrentItem(item);
    }
    for (const fs::path& folder : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, entryName(folder), this);
        item->setData(kPathRole, textFromPath(folder));
        // Subfolders share the level after the chain: after three chain entries (levels 0 to 2)
        // they all sit at level 3.
        item->setData(kLevelRole, level);
    }
    m_filling = false;
    // The open folder is highlighted again.
    highlightMoved();
}

void DirList::open(QListWidgetItem* item) {
    if (item)
        setPath(pathFromText(item->data(kPathRole).toString()));
}

void DirList::keyPressEvent(QKeyEvent* event) {
    // Return and Enter open the current item; every other key, the arrows included, goes to the
    // base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}
