/*
 * Shows one mix log's batches in a window of its own: a filter row, summary and note labels, tick
 * boxes for the chart's columns, a chart and a table, all over one BatchView. BatchTableModel and
 * BatchChartWidget hold only a reference to that view and ask it for cells and for a chart picture
 * whenever Qt paints. User input goes straight to the view (filter, ticks, clicks on column
 * titles, export). The view reports back through the change callback, which changed() turns into a
 * model reset, a new summary, the sort arrow and a chart repaint. Work the view hands over through
 * the constructor's invoker runs later on this window's event loop.
 */
#include "app/BatchWindow.h"

#include "app/Dialogs.h"
#include "app/FolderName.h"
#include "app/QtText.h"
#include "form/BatchTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The background of a row with alarms.
const QColor kAlarmRow(255, 215, 215);

QColor colourOf(chart::Rgb c) {
    return {c.r, c.g, c.b};
}

}  // namespace

// ---- The table model -------------------------------------------------------------------------

int BatchTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no children, as Qt's table models require.
    return parent.isValid() ? 0 : m_view.rowCount();
}

int BatchTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_view.columnCount();
}

QVariant BatchTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return qtext(m_view.cell(index.row(), index.column()));
    // Every cell of a row with alarms gets the pink background, so the whole row is marked. Other
    // roles return an empty value and the view's defaults apply.
    if (role == Qt::BackgroundRole && m_view.rowHasAlarms(index.row()))
        return kAlarmRow;
    return {};
}

QVariant BatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return qtext(m_view.columnTitle(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BatchTableModel::reload() {
    // The rows live in the view, so an empty reset is enough to make Qt drop its cached counts and
    // ask again for every visible cell.
    beginResetModel();
    endResetModel();
}

// ---- The chart -------------------------------------------------------------------------------

BatchChartWidget::BatchChartWidget(const BatchView& view, QWidget* parent)
    : QWidget(parent), m_view(view) {
    setObjectName(QStringLiteral("BatchChart"));
    setMinimumHeight(180);
}

void BatchChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The picture is rebuilt on each paint from the current size and font metrics, so resizing
    // redraws the chart to fit and the view can place texts in this widget's font.
    const chart::Picture picture =
        m_view.chartPicture({width(), height(), metrics.averageCharWidth(), metrics.height()});
    for (const chart::Rect& r : picture.rects) {
        if (r.filled) {
            painter.fillRect(r.left, r.top, r.width, r.height, colourOf(r.colour));
        } else {
            painter.setPen(colourOf(r.colour));
            painter.setBrush(Qt::NoBrush);
            // With a one-pixel pen, drawRect covers width+1 by height+1 pixels. Shrinking by one
            // keeps an outline inside the same area as a filled rectangle.
            painter.drawRect(r.left, r.top, r.width - 1, r.height - 1);
        }
    }
    // One vector is reused for every line instead of being allocated per polyline.
    QVector<QPoint> points;
    for (const chart::Line& line : picture.lines) {
        points.clear();
        for (const chart::Point p : line.points)
            points.append({p.x, p.y});
        painter.setPen(colourOf(line.colour));
        painter.drawPolyline(points.constData(), static_cast<int>(points.size()));
    }
    for (const chart::Text& t : picture.texts) {
        const QString text = qtext(t.text);
        const int w = metrics.horizontalAdvance(text);
        // The x of `at` is an anchor: left-aligned texts start there, centred ones straddle it,
        // and right-aligned ones end there. For example, a 40-pixel text centred at x 100 starts
        // at 80.
        int left = t.at.x;
        if (t.align == chart::Align::Centre)
            left -= w / 2;
        else if (t.align == chart::Align::Right)
            left -= w;
        painter.setPen(colourOf(t.colour));
        // `at.y` is the text's vertical middle. With ascent 12 and descent 3 the baseline goes 4
        // pixels below it, so the glyph box (baseline−12 to baseline+3) centres on y.
        painter.drawText(QPoint(left, t.at.y + (metrics.ascent() - metrics.descent()) / 2), text);
    }
}

// ---- The window ------------------------------------------------------------------------------

BatchWindow::BatchWindow(QWidget* owner, Dialogs& dialogs, const std::filesystem::path& file)
    : QWidget(owner, Qt::Window),
      m_dialogs(dialogs),
      m_view(file, [this](std::function<void()> call) {
          // A queued call with `this` as context runs on this window's thread after the current
          // event. Qt discards it if the window has been deleted.
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }) {
    setObjectName(QStringLiteral("BatchWindow"));
    // Closing the window deletes it, and with it its BatchView member.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtext(m_view.title()));
    resize(1000, 700);

    auto* filter = new QHBoxLayout;
    // Each filter field is a label plus a named line edit, sized to `chars` average characters
    // plus 16 pixels (11 characters for the dates, 5 for the recipe). Enter in any field applies
    // the filter, as the Apply button does.
    auto box = [&](const char* label, const char* name, int chars) {
        filter->addWidget(new QLabel(qtext(label), this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(edit->fontMetrics().averageCharWidth() * chars + 16);
        connect(edit, &QLineEdit::returnPressed, this, &BatchWindow::applyFilter);
        filter->addWidget(edit);
        return edit;
    };
    m_from = box(batchtexts::kFrom, "BatchFrom", 11);
    m_from->setPlaceholderText(qtext(batchtexts::kDateForm));
    m_to = box(batchtexts::kTo, "BatchTo", 11);
    m_to->setPlaceholderText(qtext(batchtexts::kDateForm));
    m_recipe = box(batchtexts::kRecipe, "BatchRecipe", 5);
    auto* apply = new QPushButton(qtext(batchtexts::kApply), this);
    apply->setObjectName(QStringLiteral("BatchApply"));
    connect(apply, &QPushButton::clicked, this, &BatchWindow::applyFilter);
    filter->addWidget(apply);
    filter->addStretch();
    auto* exportButton = new QPushButton(qtext(batchtexts::kExport), this);
    exportButton->setObjectName(QStringLiteral("BatchExport"));
    connect(exportButton, &QPushButton::clicked, this, &BatchWindow::exportCsv);
    filter->addWidget(exportButton);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("BatchSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("BatchNote"));
    m_note->setWordWrap(true);

    auto* ticks = new QHBoxLayout;
    ticks->addWidget(new QLabel(qtext(batchtexts::kChartColumns), this));
    for (const int column : m_view.chartColumns()) {
        auto* tick = new QCheckBox(qtext(m_view.columnTitle(column)), this);
        // Object names carry the column number, e.g. BatchTick3.
        tick->setObjectName(QStringLiteral("BatchTick%1").arg(column));
        tick->setChecked(m_view.ticked(column));
        connect(tick, &QCheckBox::toggled, this,
                [this, column](bool on) { m_view.setTicked(column, on); });
        ticks->addWidget(tick);
        m_ticks.push_back(tick);
    }
    ticks->addStretch();

    m_chart = new BatchChartWidget(m_view, this);
    m_model = new BatchTableModel(m_view, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("BatchTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    // Every row one line high, known without asking the rows: scrolling through 100,000
    // batches asks only for the rows in view.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->verticalHeader()->hide();
    QHeaderView* titles = m_table->horizontalHeader();
    titles->setSectionsClickable(true);
    // No arrow shows until changed() finds that the view has a sort column.
    titles->setSortIndicatorShown(false);
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int column) { m_view.sortBy(column); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_summary);
    layout->addWidget(m_note);
    layout->addLayout(ticks);
    // Stretch factors 2 and 5 give the chart 2/7 of the spare height and the table 5/7.
    layout->addWidget(m_chart, 2);
    layout->addWidget(m_table, 5);

    // The callback is set only after all widgets exist, because changed() touches each of them.
    // The direct call then fills them once.
    m_view.setOnChange([this] { changed(); });
    changed();
}

BatchWindow::~BatchWindow() {
    // The widgets that ask the form go before the form's view does.
    delete m_table;
    delete m_model;
    delete m_chart;
}

void BatchWindow::changed() {
    m_summary->setText(qtext(m_view.summary()));
    m_model->reload();
    QHeaderView* titles = m_table->horizontalHeader();
    // The indicator is only ever turned on: with no sort column the header keeps whatever it
    // showed.
    if (const auto column = m_view.sortColumn()) {
        titles->setSortIndicatorShown(true);
        titles->setSortIndicator(*column,
                                 m_view.sortFalling() ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // Columns are fitted once, at the first Ready state, so later reloads keep the widths the
    // columns have by then.
    if (!m_fitted && m_view.state() == BatchView::State::Ready) {
        fitColumns();
        m_fitted = true;
    }
    m_chart->update();
}

// Each column as wide as its title or the widest of its first rows: the whole column would
// mean reading every batch.
void BatchWindow::fitColumns() {
    const QFontMetrics metrics = m_table->fontMetrics();
    // At most 200 rows are measured, so 100,000 batches still cost 200 measurements per column.
    // Each column gets 24 pixels over its widest text.
    const int rows = std::min(m_view.rowCount(), 200);
    for (int c = 0; c < m_view.columnCount(); ++c) {
        int width = m_table->horizontalHeader()->fontMetrics().horizontalAdvance(
            qtext(m_view.columnTitle(c)));
        for (int r = 0; r < rows; ++r)
            width = std::max(width, metrics.horizontalAdvance(qtext(m_view.cell(r, c))));
        m_table->setColumnWidth(c, width + 24);
    }
}

void BatchWindow::applyFilter() {
    // Field texts are trimmed and passed as UTF-8. Whatever the view returns replaces the note, so
    // an empty answer clears an earlier complaint.
    const std::string problem =
        m_view.applyFilter(utf8(m_from->text().trimmed()), utf8(m_to->text().trimmed()),
                           utf8(m_recipe->text().trimmed()));
    m_note->setText(qtext(problem));
}

void BatchWindow::exportCsv() {
    // The dialog opens in the log file's folder, offering the view's export name.
    const std::filesystem::path folder = m_view.file().parent_path();
    const QString chosen =
        m_dialogs.exportFileName(this, textFromPath(folder), qtext(m_view.exportName()),
                                 qtext(batchtexts::kExportFilterText));
    if (chosen.isEmpty())
        return;
    const std::filesystem::path target = pathFromText(chosen);
    const std::string error = m_view.exportCsv(target);
    // The success note gives the view's current row count and the chosen name; a failure note
    // gives the view's error text.
    m_note->setText(qtext(error.empty() ? batchtexts::exported(m_view.rowCount(), utf8(chosen))
                                        : batchtexts::exportFailed(utf8(chosen), error)));
}
