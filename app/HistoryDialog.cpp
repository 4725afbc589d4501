/*
 * Builds the History dialog: a three-column list filled from the HistoryRow values, then three
 * action buttons and Close. Each action click passes the selected row's index to the matching
 * handler, and a missing handler makes the click do nothing.
 */
#include "app/HistoryDialog.h"

#include "app/QtText.h"
#include "form/FormTexts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(QWidget* parent, const std::vector<HistoryRow>& rows,
                             Handlers handlers)
    : QDialog(parent), m_handlers(std::move(handlers)) {
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(qtext(formtexts::kHistoryCaption));
    // With this attribute, close() schedules the dialog's deletion, so the lambdas below read the
    // row before closing and hand the handlers only an index.
    setAttribute(Qt::WA_DeleteOnClose);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("HistoryList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({qtext(formtexts::kHistoryNameColumn),
                             qtext(formtexts::kHistoryTimeColumn),
                             qtext(formtexts::kHistoryChangeColumn)});
    for (const HistoryRow& row : rows)
        m_list->addTopLevelItem(
            new QTreeWidgetItem({qtext(row.name), qtext(row.time), qtext(row.change)}));
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The first row is preselected so the buttons work without a click; with no rows, selectedRow
    // gives -1 and that is what the handlers receive.
    if (!rows.empty())
        m_list->setCurrentItem(m_list->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(this);
    auto button = [&](const char* text, const char* name) {
        auto* b = buttons->addButton(qtext(text), QDialogButtonBox::ActionRole);
        b->setObjectName(QLatin1String(name));
        // Not auto-default, so Enter does not trigger a version action by accident.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* differences = button(formtexts::kShowDifferences, "CmdShowDifferences");
    QPushButton* compare = button(formtexts::kCompareVersion, "CmdCompareVersion");
    QPushButton* restore = button(formtexts::kRestoreVersion, "CmdRestoreVersion");
    buttons->addButton(QDialogButtonBox::Close);
    // The Close button emits rejected, which closes and so deletes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(differences, &QPushButton::clicked, this, [this] {
        if (m_handlers.showDifferences)
            m_handlers.showDifferences(selectedRow());
    });
    connect(compare, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        close();
        if (m_handlers.compareVersion)
            m_handlers.compareVersion(row);
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        close();
        if (m_handlers.restoreVersion)
            m_handlers.restoreVersion(row);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 320);
}

int HistoryDialog::selectedRow() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    // const_cast only because indexOfTopLevelItem takes a non-const pointer; the result is -1 when
    // no item is current.
    return item ? m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}
