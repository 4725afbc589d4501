#include "mixlog/MixLogReader.h"

#include "pc/OwnFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

// A line's first byte is the lowest byte of the word it is loaded into (the x86-64 and ARM
// PCs the program is built for).
static_assert(std::endian::native == std::endian::little, "the comma search reads bytes as words");

// The bytes of `word` that are commas, each marked by its top bit. Exact: a byte is marked
// only when it is a comma (the sum below cannot carry from one byte into the next).
std::uint64_t commaBytes(std::uint64_t word) {
    constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2CULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = word ^ kCommas;  // a comma is now a zero byte
    const std::uint64_t nonZero = ((x & kLow7) + kLow7) | x;
    return ~nonZero & ~kLow7;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Whether `line` is what the header holds after `seen` of its lines.
bool headerLineAt(int seen, std::string_view line) {
    switch (seen) {
        case 1:
            return startsWith(line, kMixLogTitlePrefix);
        case 2:
            return line == kMixLogRule;
        case 3:
            return startsWith(line, kMixLogCreatedPrefix);
        case 4:
            return line.empty();
        case 5:
            return line == mixLogColumnHeader();
        default:
            return false;
    }
}

constexpr int kHeaderLines = 6;

}  // namespace

void MixLogReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (!found) {
            hold(bytes);
            return;
        }
        const auto length =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (m_open) {
            // The end of a line that began in an earlier feed.
            hold(bytes.substr(0, length));
            endLine(m_buffer, m_tooLong);
            m_buffer.clear();
            m_tooLong = false;
            m_open = false;
        } else {
            // A whole line: read where it lies. Only its first kMaxLineBytes count.
            const bool tooLong = length > kMaxLineBytes;
            endLine(bytes.substr(0, tooLong ? kMaxLineBytes : length), tooLong);
        }
        bytes.remove_prefix(length + 1);
    }
}

void MixLogReader::hold(std::string_view piece) {
    m_open = true;
    // Only the first kMaxLineBytes of a line are held; the rest is passed over to its end.
    if (m_tooLong)
        return;
    if (m_buffer.size() + piece.size() > kMaxLineBytes) {
        m_buffer.append(piece.substr(0, kMaxLineBytes - m_buffer.size()));
        m_tooLong = true;
    } else {
        m_buffer.append(piece);
    }
}

void MixLogReader::finish() {
    if (m_open) {
        endLine(m_buffer, m_tooLong);
        m_buffer.clear();
        m_tooLong = false;
        m_open = false;
    }
}

void MixLogReader::endLine(std::string_view line, bool tooLong) {
    ++m_line;
    // A CR LF line end counts as LF alone. A line cut at the bound keeps its last byte: it
    // was not the line's end.
    if (!tooLong && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const MixLogPlace place{m_block, m_line};

    if (tooLong) {
        if (m_state == State::Header)
            m_state = State::Log;
        m_sink.unparsedLine(line, place, UnparsedReason::TooLong, 0);
    } else if (line == kMixLogRule && !(m_state == State::Header && m_headerLine == 2)) {
        // A rule opens the next block's header (the second rule of a header is its third line).
        ++m_block;
        m_state = State::Header;
        m_headerLine = 1;
        m_sink.blockStarted({m_block, m_line});
    } else if (m_state == State::Header && m_headerLine == 3 &&
               startsWith(line, kMixLogTitlePrefix)) {
        // Rule, title, rule, title: the first header was cut after its title, and the second
        // rule opened the next block.
        ++m_block;
        m_headerLine = 2;
        m_sink.blockStarted({m_block, m_line - 1});
    } else if (m_state == State::Header && headerLineAt(m_headerLine, line)) {
        if (++m_headerLine == kHeaderLines)
            m_state = State::Log;
    } else if (m_state == State::BeforeHeader) {
        if (!trimmed(line).empty()) {
            const auto fields =
                static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
            m_sink.unparsedLine(line, place, UnparsedReason::BeforeHeader, fields);
        }
    } else {
        // A header cut short (a download stopped while writing it) ends here; what follows
        // is read as the controller's lines.
        m_state = State::Log;
        logLine(line, place);
    }
}

void MixLogReader::logLine(std::string_view line, MixLogPlace place) {
    // The empty line that ends every download (the read that timed out) is not a batch, and a
    // column header repeated out of place is not one either.
    if (trimmed(line).empty() || line == mixLogColumnHeader())
        return;
    // One pass over the line, eight bytes at a time: where each of the first commas stands,
    // and how many there are.
    const char* const begin = line.data();
    const std::size_t size = line.size();
    std::size_t commaAt[kMixLogColumns];
    std::size_t commas = 0;
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, begin + at, std::min<std::size_t>(8, size - at));
        for (std::uint64_t found = commaBytes(word); found != 0; found &= found - 1) {
            if (commas < kMixLogColumns)
                commaAt[commas] = at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            ++commas;
        }
    }
    if (commas + 1 != kMixLogColumns) {
        m_sink.unparsedLine(line, place, UnparsedReason::FieldCount, commas + 1);
        return;
    }
    commaAt[kMixLogColumns - 1] = size;  // the last field ends at the line's end
    MixLogFields& cut = m_fields;
    std::size_t from = 0;
    for (std::size_t i = 0; i < kMixLogColumns; ++i) {
        std::size_t to = commaAt[i];
        while (from != to && isBlank(begin[from]))
            ++from;
        while (to != from && isBlank(begin[to - 1]))
            --to;
        cut[i] = {begin + from, to - from};
        from = commaAt[i] + 1;
    }
    m_sink.batchLine(cut, place);
}

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr const char* kNotOrdinary = "not an ordinary file";

}  // namespace

#ifdef _WIN32

std::string readMixLogFile(const std::filesystem::path& path, MixLogSink& sink) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastSystemError();
    // A pipe, a console or a port would wait for bytes that may never come.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return kNotOrdinary;
    }
    MixLogReader reader(sink);
    std::vector<char> chunk(kChunkBytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            std::string error = lastSystemError();
            CloseHandle(h);
            return error;
        }
        if (got == 0)
            break;
        reader.feed({chunk.data(), got});
    }
    CloseHandle(h);
    reader.finish();
    return {};
}

#else

std::string readMixLogFile(const std::filesystem::path& path, MixLogSink& sink) {
    // Opened without waiting, so that a FIFO with no writer does not hold the program; what
    // the name leads to is then checked on the open file itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return lastSystemError();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::string error = lastSystemError();
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotOrdinary;
    }
    MixLogReader reader(sink);
    std::vector<char> chunk(kChunkBytes);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::string error = lastSystemError();
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        reader.feed({chunk.data(), static_cast<std::size_t>(got)});
    }
    ::close(fd);
    reader.finish();
    return {};
}

#endif
