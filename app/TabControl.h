#pragma once

#include <QWidget>

class QTabBar;

// A tab control whose pages lie over the whole control, the tab row included, so that the
// controls on a page are placed relative to the control itself. The tab row stays on top.
class TabControl : public QWidget {
    Q_OBJECT

public:
    TabControl(const QStringList& captions, int tabRowHeight, QWidget* parent = nullptr);

    QWidget* page(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return m_tabBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(int index);

    QTabBar* m_tabBar;
    QWidget* m_border;
    QList<QWidget*> m_pages;
    int m_rowHeight;
};
