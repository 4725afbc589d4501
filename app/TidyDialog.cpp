/*
 * Lists the rows as checkable items showing name, sections and made, all unchecked, above OK and
 * Cancel. When the dialog finishes, it passes the indices of the ticked rows, in list order, to
 * the callback after OK, or an empty optional otherwise. The dialog deletes itself when closed.
 */
#include "app/TidyDialog.h"

#include "app/QtText.h"
#include "form/FormTexts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

TidyDialog::TidyDialog(QWidget* parent, const std::vector<TidyRow>& rows, Chosen chosen)
    : QDialog(parent), m_list(new QTreeWidget(this)), m_chosen(std::move(chosen)) {
    setObjectName(QStringLiteral("TidyDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtext(formtexts::kTidyCaption));
    auto* prompt = new QLabel(qtext(formtexts::kTidyPrompt), this);
    prompt->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("TidyList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({qtext(formtexts::kTidyNameColumn),
                             qtext(formtexts::kTidySectionsColumn),
                             qtext(formtexts::kTidyMadeColumn)});
    for (const TidyRow& row : rows) {
        auto* item = new QTreeWidgetItem(
            m_list, QStringList{qtext(row.name), qtext(row.sections), qtext(row.made)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Space ticks the current row, as in any list of boxes; the first row takes the focus.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("TidyOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // finished fires for accept, for reject and for closing the window, so every way out reaches
    // this handler.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (!m_chosen)
            return;
        std::optional<std::vector<int>> ticked;
        // A rejected dialog leaves ticked empty, which tells the callback apart from an accepted
        // dialog with no rows ticked (an empty vector).
        if (result == QDialog::Accepted) {
            ticked.emplace();
            for (int i = 0; i < m_list->topLevelItemCount(); ++i)
                if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
                    ticked->push_back(i);
        }
        // The callback is cleared before it runs, so a later finished returns early above and the
        // answer is given once.
        std::exchange(m_chosen, nullptr)(ticked);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 320);
}
