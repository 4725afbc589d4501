#pragma once

#include "mixlog/MixLogColumns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Where a line stands in its file. Blocks count from 1 in the order of their headers; block 0
// is the text before the first header. Lines count from 1 for the file's first line, header
// lines included, as an editor numbers them.
struct MixLogPlace {
    std::uint64_t block = 0;
    std::uint64_t line = 0;
};

// Why a line is not a batch.
enum class UnparsedReason {
    BeforeHeader,  // text before the first block's header
    FieldCount,    // not 24 comma-separated fields
    TooLong,       // longer than MixLogReader::kMaxLineBytes
};

// The 24 fields of one batch line, blanks around each trimmed. The views point into the
// reader's line buffer and hold only during the call that receives them.
using MixLogFields = std::array<std::string_view, kMixLogColumns>;

// What a reader finds, in the file's order. Thread: the reader's.
class MixLogSink {
public:
    virtual ~MixLogSink() = default;
    // A block's first header line (its rule).
    virtual void blockStarted(MixLogPlace place) = 0;
    virtual void batchLine(const MixLogFields& fields, MixLogPlace place) = 0;
    // `bytes` is the line without its end (at most kMaxLineBytes of it for TooLong);
    // `fields` the number of comma-separated fields it holds (0 for TooLong).
    virtual void unparsedLine(std::string_view bytes, MixLogPlace place, UnparsedReason reason,
                              std::size_t fields) = 0;
};

// Splits a stream of mix log bytes into blocks and lines and hands each to a sink. Lines end
// with CR LF or LF alone (a CR before the LF is dropped; a lone CR stays in the line). The
// header lines and empty lines are neither batches nor unparsed lines. A header line that is
// not what the header holds at its place ends the header early and is read as a log line.
// A line that lies whole inside the bytes fed is read where it lies; only a line cut by the
// end of a feed is gathered in the reader's own buffer.
// Memory: one line of at most kMaxLineBytes; a longer line is skipped to its end and reported
// as TooLong, however long it is. Thread: any, one at a time.
class MixLogReader {
public:
    // A controller's batch line is about 150 bytes; this leaves room for any sane change.
    static constexpr std::size_t kMaxLineBytes = 4096;

    explicit MixLogReader(MixLogSink& sink) : m_sink(sink) {}

    // The next bytes of the file, cut anywhere.
    void feed(std::string_view bytes);
    // The end of the file: a last line without a line end is read as a line.
    void finish();

    // Lines seen so far, counting a last one without its end after finish().
    std::uint64_t lines() const { return m_line; }

private:
    enum class State { BeforeHeader, Header, Log };
    // Keeps the start of a line that goes on past the bytes fed.
    void hold(std::string_view piece);
    // `line` is the line without its LF, cut to kMaxLineBytes when `tooLong`.
    void endLine(std::string_view line, bool tooLong);
    void logLine(std::string_view line, MixLogPlace place);

    MixLogSink& m_sink;
    std::string m_buffer;   // the held start of a line cut by the end of a feed
    MixLogFields m_fields;  // the fields of the line read, handed to the sink
    bool m_tooLong = false;
    bool m_open = false;  // bytes of an unfinished line are pending
    State m_state = State::BeforeHeader;
    int m_headerLine = 0;  // header lines of the current block seen so far
    std::uint64_t m_block = 0;
    std::uint64_t m_line = 0;
};

// Reads the file at `path` through a MixLogReader into `sink`, in chunks of 64 KiB. Only an
// ordinary file is read: a link is followed to see what it names, and a FIFO, a device or a
// folder is refused without being waited on. Returns the empty text on success, else the
// system's words for the failure (what the sink received before it stays received).
std::string readMixLogFile(const std::filesystem::path& path, MixLogSink& sink);
