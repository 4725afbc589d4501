// The batch window ("View batches…") with a stopwatch, for bench/run only; never installed.
//
//   batch-window-probe FILE
//   KORVANE_BENCH_PROBE  where to write the figures (JSON)
//   KORVANE_BENCH_SHOT   optional: a picture of the window (PNG), taken after the filter below
//   KORVANE_BENCH_FROM, KORVANE_BENCH_TO  optional: the filter's days for the picture
//
// Shown: the time from opening the window on FILE until its table has painted its first rows
// (the file read on the form's thread meanwhile). Then, as a user would: 200 jumps of the
// scroll bar to places all over the table, each repainted at once (the slowest and the 99th
// percentile), a click on "Actual (L)" (sorted and repainted) and a month's filter. Peak memory
// is the process's, the Qt libraries included.

#include "app/BatchWindow.h"
#include "app/Dialogs.h"
#include "mixlog/MixLogColumns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Paint events of the table's rows, watched for the first one that shows a batch.
class FirstRows : public QObject {
public:
    FirstRows(QTableView* table, QElapsedTimer& clock) : m_table(table), m_clock(clock) {
        table->viewport()->installEventFilter(this);
    }
    double shownMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && shownMs < 0 && m_table->model()->rowCount() > 0) {
            // Counted once this paint has been done.
            QTimer::singleShot(0, this, [this] {
                if (shownMs < 0)
                    shownMs = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            });
        }
        return false;
    }

private:
    QTableView* m_table;
    QElapsedTimer& m_clock;
};

double msOf(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch-window-probe FILE\n");
        return 2;
    }
    QtDialogs dialogs;
    QElapsedTimer clock;
    clock.start();
    auto* window = new BatchWindow(nullptr, dialogs, std::filesystem::path(argv[1]));
    window->resize(1200, 800);
    window->show();
    auto* table = window->findChild<QTableView*>(QStringLiteral("BatchTable"));
    FirstRows first(table, clock);
    QElapsedTimer limit;
    limit.start();
    double readMs = -1;
    while (first.shownMs < 0 && limit.elapsed() < 60000) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (readMs < 0 && window->view().state() != BatchView::State::Reading)
            readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    const double readMb = peakMb();

    // Jumps all over the table, each painted before the next.
    std::vector<double> frames;
    QScrollBar* bar = table->verticalScrollBar();
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const int to = std::uniform_int_distribution<int>(0, bar->maximum())(random);
        frames.push_back(msOf([&] {
            bar->setValue(to);
            table->viewport()->repaint();
        }));
    }
    std::sort(frames.begin(), frames.end());
    const double sortMs = msOf([&] {
        table->horizontalHeader()->sectionClicked(static_cast<int>(MixLogColumn::Actual));
        table->viewport()->repaint();
    });
    auto* from = window->findChild<QLineEdit*>(QStringLiteral("BatchFrom"));
    auto* to = window->findChild<QLineEdit*>(QStringLiteral("BatchTo"));
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("BatchApply"));
    from->setText(QStringLiteral("2026-06-01"));
    to->setText(QStringLiteral("2026-06-30"));
    const double filterMs = msOf([&] {
        apply->click();
        window->repaint();
    });

    const QByteArray shot = qgetenv("KORVANE_BENCH_SHOT");
    if (!shot.isEmpty()) {
        from->setText(QString::fromLocal8Bit(qgetenv("KORVANE_BENCH_FROM")));
        to->setText(QString::fromLocal8Bit(qgetenv("KORVANE_BENCH_TO")));
        apply->click();
        window->grab().save(QString::fromLocal8Bit(shot));
    }

    QFile out(QString::fromLocal8Bit(qgetenv("KORVANE_BENCH_PROBE")));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QStringLiteral(
                      "{\"rows\": %1, \"read_ms\": %9, \"shown_ms\": %2, \"scroll_p99_ms\": %3, "
                      "\"scroll_max_ms\": %4, \"sort_ms\": %5, \"filter_ms\": %6, "
                      "\"read_rss_mb\": %7, \"rss_mb\": %8}\n")
                      .arg(table->model()->rowCount())
                      .arg(first.shownMs)
                      .arg(frames[frames.size() * 99 / 100])
                      .arg(frames.back())
                      .arg(sortMs)
                      .arg(filterMs)
                      .arg(readMb)
                      .arg(peakMb())
                      .arg(readMs)
                      .toUtf8());
    }
    delete window;
    return first.shownMs < 0 ? 1 : 0;
}
