#pragma once

#include "form/BatchChart.h"
#include "mixlog/BatchFilter.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class BatchTable;

// The batch window's logic, without a toolkit: one mix log file read as batches, its table
// (every column, sorted by a click on a column's title, rows with alarms marked), the filter by
// date range and recipe, the counts, the chart of the ticked columns and the CSV export. A
// window (Qt, Win32) only draws what this says and forwards the user's clicks.
//
// A year of a busy plant is some 100,000 batches: the window asks only for the cells it shows
// (a virtual table), and sorting and filtering reorder a vector of row numbers, never the
// batches.
//
// Thread: everything here runs on the window's thread. The file is read on a thread of the
// view's own, started by the constructor; what it read comes back through `post` (which runs a
// call on the window's thread, after the calls posted before it), and then onChange is told.
class BatchView {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Starts reading `file`. `post` may be called from the reading thread.
    BatchView(std::filesystem::path file, Post post);
    // Stops the reading (the rest of the file is skipped unread into the table) and waits for
    // its thread.
    ~BatchView();
    BatchView(const BatchView&) = delete;
    BatchView& operator=(const BatchView&) = delete;

    // Called on the window's thread whenever what the window shows has changed: the file has
    // been read (or failed), the filter, the order or the ticked columns changed.
    void setOnChange(std::function<void()> changed);

    enum class State { Reading, Ready, Failed };
    State state() const { return m_state; }
    const std::filesystem::path& file() const { return m_file; }
    // The window's caption, UTF-8.
    std::string title() const;
    // One or two lines under the filter: while reading, that it reads; after a failure, the
    // system's words; else the counts of the file and how many batches the filter shows.
    std::string summary() const;

    // ---- The table: the batches in the filter, in the chosen order ----
    int rowCount() const { return static_cast<int>(m_shown.size()); }
    int columnCount() const;
    std::string columnTitle(int column) const;
    // A field as UTF-8; empty for a cell that is not there.
    std::string cell(int row, int column) const;
    bool rowHasAlarms(int row) const;
    // A click on a column's title: the rows sorted by that column, rising; a second click on
    // the same column: falling. Numbers compare as numbers (a field without one after those
    // with one), Date and Time by the batch's time; equal rows keep the file's order.
    void sortBy(int column);
    std::optional<int> sortColumn() const { return m_sortColumn; }
    bool sortFalling() const { return m_sortFalling; }

    // ---- The filter ----
    // The boxes' texts as typed: the first and last day (YYYY-MM-DD, empty: open) and the
    // recipe number (empty: all). Returns the empty text when they apply, else what is wrong,
    // and the filter stays as it was.
    std::string applyFilter(std::string_view from, std::string_view to, std::string_view recipe);

    // ---- The chart ----
    // The columns that can be ticked (measured quantities), in the table's order.
    const std::vector<int>& chartColumns() const;
    bool ticked(int column) const;
    void setTicked(int column, bool on);
    // The chart of the batches in the filter, x their time when every one of them has a time,
    // else their place in the file; computed once per change, drawn for the size asked.
    chart::Picture chartPicture(const chart::Canvas& canvas) const;
    const chart::Scales& chartScales() const { return m_scales; }

    // ---- Export ----
    // The batches in the filter, in the file's order, as the CSV of the command line's
    // `batches --csv`, written whole or not at all. Returns the empty text on success, else
    // the system's words.
    std::string exportCsv(const std::filesystem::path& target) const;
    // The name the save-as dialog offers: the log's own name with ".csv".
    std::string exportName() const;

private:
    struct Reading;
    void loaded(std::shared_ptr<BatchTable> table, std::string error);
    void refilter();
    void resort();
    void rebuildChart();
    void changed();
    std::size_t batchOf(int row) const;

    std::filesystem::path m_file;
    State m_state = State::Reading;
    std::string m_error;
    std::shared_ptr<const BatchTable> m_table;
    BatchFilter m_filter;
    std::vector<std::size_t> m_filtered;  // the batches in the filter, in the file's order
    std::vector<std::size_t> m_shown;     // the same, in the order the table shows
    std::optional<int> m_sortColumn;
    bool m_sortFalling = false;
    std::vector<int> m_ticked;
    chart::Data m_chart;
    chart::Scales m_scales;
    std::function<void()> m_changed;
    // Calls posted back hold this weakly: one that runs after the view has gone does nothing.
    std::shared_ptr<BatchView*> m_self;
    std::unique_ptr<Reading> m_reading;
};
