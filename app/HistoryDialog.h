#pragma once

#include "form/HistoryPanel.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTreeWidget;

// The "History" dialog: the sets the backup folder keeps, one row each, and three buttons for
// the selected row. It only shows and forwards: each button calls its handler with the row's
// index. "Compare with controller" and "Restore this version…" close the dialog first, so the
// window's status line and its questions are in view.
class HistoryDialog final : public QDialog {
public:
    struct Handlers {
        std::function<void(int row)> showDifferences;
        std::function<void(int row)> compareVersion;
        std::function<void(int row)> restoreVersion;
    };

    HistoryDialog(QWidget* parent, const std::vector<HistoryRow>& rows, Handlers handlers);

private:
    int selectedRow() const;

    QTreeWidget* m_list = nullptr;
    Handlers m_handlers;
};
