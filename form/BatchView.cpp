/*
 * Backs the batch window. A reader thread fills a BatchTable from the mix log file and hands it
 * back through the given post function. The view then filters the batches, sorts the shown rows
 * and builds the chart data from them. m_filtered holds the indices of the batches that pass the
 * filter, in file order; m_shown holds the same indices in the table's sort order; the chart and
 * the export use m_filtered. Each user change ends in changed(), which calls the window's
 * callback.
 */
#include "form/BatchView.h"

#include "form/BatchTexts.h"
#include "mixlog/BatchCsv.h"
#include "mixlog/BatchTable.h"
#include "mixlog/MixLogColumns.h"
#include "mixlog/MixLogReader.h"
#include "pc/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Hands what the reader finds to the table until told to stop; the rest of the file is then
// only scanned, which is quick, so that a closed window does not wait for a large file.
class StoppableSink final : public MixLogSink {
public:
    StoppableSink(MixLogSink& table, const std::atomic<bool>& stop)
        : m_table(table), m_stop(stop) {}
    void blockStarted(MixLogPlace place) override {
        // A relaxed load is enough: the flag only ever turns true, and nothing else is published
        // through it.
        if (!m_stop.load(std::memory_order_relaxed))
            m_table.blockStarted(place);
    }
    void batchLine(const MixLogFields& fields, MixLogPlace place) override {
        if (!m_stop.load(std::memory_order_relaxed))
            m_table.batchLine(fields, place);
    }
    void unparsedLine(std::string_view bytes, MixLogPlace place, UnparsedReason reason,
                      std::size_t fields) override {
        if (!m_stop.load(std::memory_order_relaxed))
            m_table.unparsedLine(bytes, place, reason, fields);
    }

private:
    MixLogSink& m_table;
    const std::atomic<bool>& m_stop;
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

bool isTimeColumn(int column) {
    return column == static_cast<int>(MixLogColumn::Date) ||
           column == static_cast<int>(MixLogColumn::Time);
}

double secondsOf(const MixLogBatch& batch) {
    // A batch without a time gets NaN, which sorts it after every timed batch.
    if (!batch.time())
        return kNone;
    return static_cast<double>(batch.time()->time_since_epoch().count());
}

}  // namespace

// The destructor raises stop and waits for the thread, so destroying the view waits only for the
// rest of the file to be scanned, not read into the table.
struct BatchView::Reading {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Reading() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

BatchView::BatchView(std::filesystem::path file, Post post)
    : m_file(std::move(file)),
      m_self(std::make_shared<BatchView*>(this)),
      m_reading(std::make_unique<Reading>()) {
    // By default the water dosed and how far it missed its target.
    m_ticked = {static_cast<int>(MixLogColumn::Actual), static_cast<int>(MixLogColumn::Error)};
    // The thread gets its own copy of the path, a weak pointer to the view and a pointer to the
    // stop flag; the flag lives in Reading, whose destructor joins the thread before the flag
    // goes.
    m_reading->thread =
        std::thread([file = m_file, post = std::move(post),
                     self = std::weak_ptr<BatchView*>(m_self), stop = &m_reading->stop] {
            auto table = std::make_shared<BatchTable>();
            table->beginSource(utf8FromPath(file.filename()));
            StoppableSink sink(table->source(), *stop);
            std::string error = readMixLogFile(file, sink);
            table->endSource();
            // A stopped read posts nothing, since the view is being destroyed.
            if (stop->load())
                return;
            post([self, table, error = std::move(error)] {
                // m_self goes with the view, so lock() fails once the view is gone and the result
                // is dropped.
                if (const auto alive = self.lock())
                    (**alive).loaded(table, error);
            });
        });
}

BatchView::~BatchView() = default;

void BatchView::setOnChange(std::function<void()> changed) {
    m_changed = std::move(changed);
}

void BatchView::changed() {
    if (m_changed)
        m_changed();
}

void BatchView::loaded(std::shared_ptr<BatchTable> table, std::string error) {
    // A failed read keeps no table, so m_table stays empty and the filter, sort, chart and export
    // do nothing.
    if (!error.empty()) {
        m_state = State::Failed;
        m_error = std::move(error);
    } else {
        m_state = State::Ready;
        m_table = std::move(table);
        refilter();
    }
    changed();
}

// ---- What the window says ------------------------------------------------------------------

std::string BatchView::title() const {
    return batchtexts::windowTitle(utf8FromPath(m_file));
}

std::string BatchView::summary() const {
    const std::string file = utf8FromPath(m_file);
    if (m_state == State::Reading)
        return batchtexts::reading(file);
    if (m_state == State::Failed)
        return batchtexts::readFailed(file, m_error);
    // This is the Ready state, which loaded() sets together with m_table.
    const BatchCounts& c = m_table->counts();
    std::vector<std::string> places;
    for (const UnparsedLine& u : m_table->unparsed()) {
        // At most kPlacesShown places are named; counts() adds how many more there are.
        if (places.size() == batchtexts::kPlacesShown)
            break;
        places.push_back(batchtexts::linePlace(u.place.block, u.place.line));
    }
    return batchtexts::counts(c.blocks, c.lines, c.batches, c.repeats, c.unparsed, places) + "\n" +
           batchtexts::shown(m_filtered.size(), c.batches);
}

// ---- The table -----------------------------------------------------------------------------

int BatchView::columnCount() const {
    return static_cast<int>(kMixLogColumns);
}

std::string BatchView::columnTitle(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    return std::string(mixLogColumnNames()[static_cast<std::size_t>(column)]);
}

std::size_t BatchView::batchOf(int row) const {
    // There is no bounds check here: callers test the row against rowCount() first.
    return m_shown[static_cast<std::size_t>(row)];
}

std::string BatchView::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return utf8FromEightBit(
        m_table->batches()[batchOf(row)].field(static_cast<std::size_t>(column)));
}

bool BatchView::rowHasAlarms(int row) const {
    return row >= 0 && row < rowCount() && m_table->batches()[batchOf(row)].hasAlarms();
}

void BatchView::sortBy(int column) {
    if (column < 0 || column >= columnCount())
        return;
    // Clicking the sorted column again flips the direction, and any other column starts rising.
    // Example: column 3 rising, a click on 3 gives falling, another click on 3 gives rising, and a
    // click on 5 gives rising.
    m_sortFalling = m_sortColumn == column && !m_sortFalling;
    m_sortColumn = column;
    resort();
    changed();
}

void BatchView::resort() {
    m_shown = m_filtered;
    // Without a sort column or a table, the rows keep the filter's file order.
    if (!m_sortColumn || !m_table)
        return;
    const auto& batches = m_table->batches();
    const auto column = static_cast<std::size_t>(*m_sortColumn);
    // One key per batch in the filter, found once: a number (or the time), else none and the
    // field's text decides.
    std::vector<double> keys(batches.size(), kNone);
    for (const std::size_t b : m_filtered) {
        if (isTimeColumn(*m_sortColumn))
            keys[b] = secondsOf(batches[b]);
        else if (const auto n = batchNumber(batches[b], column))
            keys[b] = *n;
    }
    // Numbers sort before texts; two numbers compare as numbers, and two without a number compare
    // by field text.
    auto before = [&](std::size_t a, std::size_t b) {
        const double ka = keys[a];
        const double kb = keys[b];
        if (!std::isnan(ka) && !std::isnan(kb))
            return ka < kb;
        if (std::isnan(ka) != std::isnan(kb))
            return !std::isnan(ka);
        return batches[a].field(column) < batches[b].field(column);
    };
    // Falling keeps equal rows in the file's order too, and the rows without a number last.
    std::stable_sort(m_shown.begin(), m_shown.end(), [&](std::size_t a, std::size_t b) {
        if (!m_sortFalling)
            return before(a, b);
        if (std::isnan(keys[a]) != std::isnan(keys[b]))
            return !std::isnan(keys[a]);
        return before(b, a);
    });
}

// ---- The filter ----------------------------------------------------------------------------

std::string BatchView::applyFilter(std::string_view from, std::string_view to,
                                   std::string_view recipe) {
    BatchFilter filter;
    // An empty box sets no bound. The filter is stored only once all three boxes are valid, so an
    // error leaves the shown batches unchanged.
    if (!from.empty() && !(filter.from = parseIsoDate(from)))
        return batchtexts::kBadFrom;
    if (!to.empty() && !(filter.to = parseIsoDate(to)))
        return batchtexts::kBadTo;
    if (!recipe.empty()) {
        std::uint32_t number = 0;
        const auto [end, error] =
            std::from_chars(recipe.data(), recipe.data() + recipe.size(), number);
        // Text after the digits, a sign, a leading space or a number beyond 32 bits is refused.
        if (error != std::errc{} || end != recipe.data() + recipe.size())
            return batchtexts::kBadRecipe;
        filter.recipe = number;
    }
    m_filter = filter;
    refilter();
    changed();
    return {};
}

void BatchView::refilter() {
    if (!m_table)
        return;
    // A new filter re-sorts the new rows and rebuilds the chart from them.
    m_filtered = filteredBatches(*m_table, m_filter);
    resort();
    rebuildChart();
}

// ---- The chart -----------------------------------------------------------------------------

const std::vector<int>& BatchView::chartColumns() const {
    // Built once on first use: the measure columns, in column order.
    static const std::vector<int> columns = [] {
        std::vector<int> out;
        for (std::size_t c = 0; c < kMixLogColumns; ++c)
            if (mixLogColumnIsMeasure(c))
                out.push_back(static_cast<int>(c));
        return out;
    }();
    return columns;
}

bool BatchView::ticked(int column) const {
    return std::find(m_ticked.begin(), m_ticked.end(), column) != m_ticked.end();
}

void BatchView::setTicked(int column, bool on) {
    const auto& allowed = chartColumns();
    // Columns that cannot be charted, and calls that change nothing, are ignored, with no rebuild
    // and no callback.
    if (std::find(allowed.begin(), allowed.end(), column) == allowed.end() || ticked(column) == on)
        return;
    if (on)
        m_ticked.push_back(column);
    else
        m_ticked.erase(std::find(m_ticked.begin(), m_ticked.end(), column));
    // The legend and the colours follow the table's order of the columns.
    std::sort(m_ticked.begin(), m_ticked.end());
    rebuildChart();
    changed();
}

void BatchView::rebuildChart() {
    m_chart = {};
    // Without a table, the chart data stays empty and scalesOf marks it empty.
    if (!m_table) {
        m_scales = chart::scalesOf(m_chart);
        return;
    }
    const auto& batches = m_table->batches();
    std::vector<std::size_t> order = m_filtered;
    // The time axis is used only when every filtered batch has a time; a single batch without one
    // makes the x axis the batches' places.
    const bool timed = !order.empty() && std::all_of(order.begin(), order.end(), [&](auto b) {
        return batches[b].time().has_value();
    });
    if (timed) {
        m_chart.xKind = chart::XKind::Time;
        // A file read in the controller's order is most often in time order already.
        const auto earlier = [&](std::size_t a, std::size_t b) {
            return *batches[a].time() < *batches[b].time();
        };
        if (!std::is_sorted(order.begin(), order.end(), earlier))
            std::stable_sort(order.begin(), order.end(), earlier);
    } else {
        m_chart.xKind = chart::XKind::Place;
    }
    m_chart.x.reserve(order.size());
    m_chart.alarm.reserve(order.size());
    for (const std::size_t b : order) {
        // A place is the batch's index in the table plus one, so the chart keeps file places
        // whatever the filter or sort.
        m_chart.x.push_back(timed ? secondsOf(batches[b]) : static_cast<double>(b + 1));
        m_chart.alarm.push_back(batches[b].hasAlarms());
    }
    for (const int column : m_ticked) {
        chart::Series series{columnTitle(column), {}};
        series.y.reserve(order.size());
        for (const std::size_t b : order)
            series.y.push_back(
                batchNumber(batches[b], static_cast<std::size_t>(column)).value_or(kNone));
        m_chart.series.push_back(std::move(series));
    }
    m_scales = chart::scalesOf(m_chart);
}

chart::Picture BatchView::chartPicture(const chart::Canvas& canvas) const {
    return chart::draw(m_chart, m_scales, canvas);
}

// ---- Export --------------------------------------------------------------------------------

std::string BatchView::exportCsv(const std::filesystem::path& target) const {
    if (!m_table)
        return batchtexts::kNothingToExport;
    // The rows go out in m_filtered's file order, not the table's sort order.
    return writeBatchCsvFile(target, *m_table, m_filtered);
}

std::string BatchView::exportName() const {
    std::filesystem::path name = m_file.filename();
    // Example: "mix.log" gives "mix.csv"; a name with no extension gets ".csv" added.
    name.replace_extension(".csv");
    return utf8FromPath(name);
}
