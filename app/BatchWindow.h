#pragma once

#include "form/BatchView.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <filesystem>
#include <vector>

class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;

// The batch table as Qt's model over the form's rows: Qt asks only for the cells it shows, so
// 100,000 batches cost no more to show than a hundred. Rows with alarms have a red background.
class BatchTableModel final : public QAbstractTableModel {
public:
    explicit BatchTableModel(const BatchView& view, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_view(view) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The form's rows have changed (read, sorted, filtered).
    void reload();

private:
    const BatchView& m_view;
};

// The chart above the table: draws the form's picture (rectangles, lines, texts) and nothing
// else.
class BatchChartWidget final : public QWidget {
public:
    explicit BatchChartWidget(const BatchView& view, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BatchView& m_view;
};

// "View batches…": a window of its own over the form's BatchView of one mix log file. The
// filter's boxes, the chart's ticks, the column titles and "Export CSV…" go to the form; the
// window shows what it says. Closing it stops a read that still runs.
class BatchWindow final : public QWidget {
    Q_OBJECT

public:
    BatchWindow(QWidget* owner, Dialogs& dialogs, const std::filesystem::path& file);
    ~BatchWindow() override;

    const BatchView& view() const { return m_view; }

private:
    void changed();
    void applyFilter();
    void exportCsv();
    void fitColumns();

    Dialogs& m_dialogs;
    BatchView m_view;
    BatchTableModel* m_model = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_note = nullptr;  // what the filter or the export says
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_recipe = nullptr;
    std::vector<QCheckBox*> m_ticks;
    BatchChartWidget* m_chart = nullptr;
    QTableView* m_table = nullptr;
    bool m_fitted = false;
};
