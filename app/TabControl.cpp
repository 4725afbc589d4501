/*
 * Lays every page over the whole control, tab row included, and keeps the tab bar above them. The
 * bar's currentChanged makes showPage show one page and hide the rest. resizeEvent sets the
 * geometry of each child: the raised frame below the tab row, the pages over the full rect, and
 * the bar across the top row.
 */
#include "app/TabControl.h"

#include <QFrame>
#include <QTabBar>

#include <algorithm>

namespace {

// Tabs of one fixed height that share the row equally, as the tab control always had them.
class EvenTabBar : public QTabBar {
public:
    EvenTabBar(int height, QWidget* parent) : QTabBar(parent), m_height(height) {}

protected:
    QSize tabSizeHint(int index) const override {
        const int tabs = std::max(1, count());
        // The leftover pixels go to the first tabs: a width of 100 with 3 tabs gives 34, 33 and
        // 33.
        const int w = width() / tabs + (index < width() % tabs ? 1 : 0);
        return {w, m_height};
    }
    // The minimum equals the hint, so the bar never shrinks tabs below their share.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int m_height;
};

}  // namespace

TabControl::TabControl(const QStringList& captions, int tabRowHeight, QWidget* parent)
    : QWidget(parent), m_rowHeight(tabRowHeight) {
    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_border = border;

    for (int i = 0; i < captions.size(); ++i) {
        auto* page = new QWidget(this);
        page->hide();
        m_pages << page;
    }

    m_tabBar = new EvenTabBar(tabRowHeight, this);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(true);
    m_tabBar->setUsesScrollButtons(false);
    for (const QString& caption : captions)
        m_tabBar->addTab(caption);
    m_tabBar->raise();
    setFocusProxy(m_tabBar);
    connect(m_tabBar, &QTabBar::currentChanged, this, &TabControl::showPage);
    // The bar selected tab 0 while tabs were added, before the connection existed, so this call
    // shows its page.
    showPage(0);
}

QWidget* TabControl::page(int index) const {
    return m_pages.value(index);
}

int TabControl::currentIndex() const {
    return m_tabBar->currentIndex();
}

void TabControl::setCurrentIndex(int index) {
    m_tabBar->setCurrentIndex(index);
}

void TabControl::showPage(int index) {
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == index);
    // The bar is raised again so that the newly shown page, which covers the tab row, does not
    // hide it.
    m_tabBar->raise();
}

void TabControl::resizeEvent(QResizeEvent*) {
    // The frame begins one pixel above the row's bottom, so its top edge meets the tabs' lower
    // edge.
    m_border->setGeometry(0, m_rowHeight - 1, width(), height() - m_rowHeight + 1);
    for (QWidget* page : m_pages)
        page->setGeometry(rect());
    m_tabBar->setGeometry(0, 0, width(), m_rowHeight);
}
