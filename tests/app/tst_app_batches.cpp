// "View batches…" in the Qt window: before any download it asks for a log file; its window
// shows the batches through the model, sorts on a click on a column's title, filters, draws
// the chart of the ticked columns and exports the CSV through the dialogs.
#include "app/BatchWindow.h"
#include "app/QtText.h"
#include "form/BatchTexts.h"
#include "mixlog/MixLogColumns.h"
#include "tests/app/WindowBench.h"
#include "tests/form/BatchFixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

class TestAppBatches : public QObject {
    Q_OBJECT

private slots:
    void showsSortsFiltersChartsAndExports();
};

namespace {

QStringList column(QTableView* table, std::size_t c) {
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, static_cast<int>(c)).data().toString();
    return out;
}

// The pixels of the chart drawn in `colour`.
int pixelsOf(QWidget* chart, chart::Rgb colour) {
    const QImage image = chart->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == QColor(colour.r, colour.g, colour.b);
    return count;
}

}  // namespace

void TestAppBatches::showsSortsFiltersChartsAndExports() {
    WindowBench bench;
    const QString log = bench.dir.filePath(QStringLiteral("plant.txt"));
    WindowBench::writeFile(log, QByteArray::fromStdString(batchfixture::threeDownloads()));
    FrmMain& w = bench.start();
    auto* view = bench.find<QPushButton>("CmdViewBatches");
    QVERIFY(view);
    QCOMPARE(view->text(), QStringLiteral("View batches\u2026"));

    // Cancel in the open dialog opens nothing; a file chosen opens its window.
    view->click();
    QCOMPARE(bench.dialogs.openAsked, 1);
    QVERIFY(w.findChildren<BatchWindow*>().isEmpty());
    bench.dialogs.openAnswer = log;
    view->click();
    auto* window = w.findChild<BatchWindow*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QTRY_VERIFY(window->view().state() == BatchView::State::Ready);

    auto* table = window->findChild<QTableView*>(QStringLiteral("BatchTable"));
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), 4);
    QCOMPARE(table->model()->columnCount(), 24);
    QCOMPARE(table->model()->headerData(5, Qt::Horizontal).toString(),
             QStringLiteral("Actual (L)"));
    QCOMPARE(column(table, MixLogColumn::BatchNo), QStringList({"1", "2", "3", "4"}));
    QVERIFY(!table->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(table->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
    auto* summary = window->findChild<QLabel*>(QStringLiteral("BatchSummary"));
    QVERIFY(summary->text().startsWith(QStringLiteral(
        "3 blocks, 8 lines, 4 batches, 3 repeats dropped, 1 unparsed lines: block 3 line 27")));

    // A click on "Actual (L)", twice.
    QHeaderView* titles = table->horizontalHeader();
    const auto clickTitle = [&](int c) {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(c) + 5, titles->height() / 2));
    };
    table->scrollTo(table->model()->index(0, static_cast<int>(MixLogColumn::Actual)));
    clickTitle(static_cast<int>(MixLogColumn::Actual));
    QCOMPARE(column(table, MixLogColumn::BatchNo), QStringList({"4", "1", "2", "3"}));
    clickTitle(static_cast<int>(MixLogColumn::Actual));
    QCOMPARE(column(table, MixLogColumn::BatchNo), QStringList({"2", "1", "4", "3"}));
    QCOMPARE(titles->sortIndicatorSection(), static_cast<int>(MixLogColumn::Actual));

    // The filter: recipe 5, then a date that does not read (said, and nothing changes).
    auto* recipe = window->findChild<QLineEdit*>(QStringLiteral("BatchRecipe"));
    auto* from = window->findChild<QLineEdit*>(QStringLiteral("BatchFrom"));
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("BatchApply"));
    auto* note = window->findChild<QLabel*>(QStringLiteral("BatchNote"));
    recipe->setText(QStringLiteral("5"));
    apply->click();
    QCOMPARE(column(table, MixLogColumn::BatchNo), QStringList({"2", "4"}));
    QVERIFY(note->text().isEmpty());
    from->setText(QStringLiteral("2026-02-30"));
    apply->click();
    QCOMPARE(note->text(), qtext(batchtexts::kBadFrom));
    QCOMPARE(column(table, MixLogColumn::BatchNo), QStringList({"2", "4"}));
    from->clear();

    // The chart draws the ticked columns: "Actual (L)" and "Error (L)" at first.
    auto* chartWidget = window->findChild<QWidget*>(QStringLiteral("BatchChart"));
    QVERIFY(chartWidget);
    window->resize(900, 700);
    QVERIFY(pixelsOf(chartWidget, chart::seriesColour(0)) > 20);
    QVERIFY(pixelsOf(chartWidget, chart::seriesColour(1)) > 20);
    QVERIFY(pixelsOf(chartWidget, chart::kAlarmColour) > 0);
    auto* errorTick =
        window->findChild<QCheckBox*>(QStringLiteral("BatchTick%1").arg(MixLogColumn::Error));
    QVERIFY(errorTick && errorTick->isChecked());
    errorTick->click();
    QVERIFY(!window->view().ticked(static_cast<int>(MixLogColumn::Error)));
    QCOMPARE(pixelsOf(chartWidget, chart::seriesColour(1)), 0);

    // Export CSV…: the filter's batches, as the command line writes them.
    const QString csv = bench.dir.filePath(QStringLiteral("out.csv"));
    bench.dialogs.exportAnswer = csv;
    window->findChild<QPushButton*>(QStringLiteral("BatchExport"))->click();
    QCOMPARE(bench.dialogs.exportDefaultName, QStringLiteral("plant.csv"));
    const QByteArray written = WindowBench::readFile(csv);
    QVERIFY(written.startsWith("Recipe No.,Batch No.,"));
    QCOMPARE(written.count("\r\n"), 3);
    QCOMPARE(note->text(), QStringLiteral("2 batches written to ") + csv);

    // Closing the window lets it go.
    window->close();
    QTRY_VERIFY(w.findChildren<BatchWindow*>().isEmpty());
}

QTEST_MAIN(TestAppBatches)
#include "tst_app_batches.moc"
