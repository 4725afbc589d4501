#pragma once

#include "form/FormView.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QTreeWidget;

// "Tidy incomplete backups…": the folders stopped and failed backups left, each with a box to
// tick, and OK and Cancel. It opens without blocking the window; its answer goes to `chosen`
// once, when it closes: the ticked rows after OK, nothing after Cancel.
class TidyDialog : public QDialog {
    Q_OBJECT

public:
    using Chosen = std::function<void(std::optional<std::vector<int>> ticked)>;
    TidyDialog(QWidget* parent, const std::vector<TidyRow>& rows, Chosen chosen);

    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list;
    Chosen m_chosen;
};
