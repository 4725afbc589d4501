/*
 * Reads and writes one key of an INI file by loading the whole file as text, splitting it into
 * lines and scanning them with sectionName and keyName, matching names case-blind through
 * sameName. readSmallFile loads the file and counts an absent one as empty content, so a write can
 * create it. WriteIniValue edits the line list in memory and hands the rebuilt text to
 * writeReplacing, which writes a temporary file beside the target and renames it over it. Each
 * failure becomes one sentence, built with reason, that report sends to the caller's string or to
 * linklog::warning.
 */
#include "pc/IniFile.h"

#include "pc/LinkLog.h"
#include "pc/SafeFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Only space, tab and carriage return are stripped, from both ends; " \tName \r" gives "Name",
// while a form feed would stay.
std::string trimmed(std::string_view s) {
    const auto isBlank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// The lengths are compared first so std::equal never reads past b; each byte is folded on its own
// by std::tolower.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "[Name]" → "Name"; anything else → nothing.
std::optional<std::string> sectionName(const std::string& line) {
    // The name ends at the first ']' and anything after it is ignored, so "[ Main ] ; note" gives
    // "Main" and "[]" gives an empty name.
    const std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trimmed(std::string_view(t).substr(1, close - 1));
}

// "key=value" → key; comments and other lines → nothing.
std::optional<std::string> keyName(const std::string& line) {
    // The key is the trimmed text before the first '=': " Port = 3" gives "Port", and "=x" gives
    // an empty key, which can still match an empty key.
    const std::string t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return trimmed(std::string_view(t).substr(0, eq));
}

std::string pathText(const fs::path& path) {
    // The UTF-8 bytes are copied so messages carry the same text on every platform.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A system's error text as part of a sentence: "permission denied".
std::string reason(const std::error_code& ec) {
    // The first letter is lowered and trailing periods and line breaks are dropped so the text
    // fits after "cannot read PATH: "; a message ending in ".\r\n" loses all three.
    std::string text = ec.message();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

constexpr const char* kNotOrdinary = "not an ordinary file";
constexpr const char* kTooLarge = "larger than 1 MB";

// Missing is kept apart from Refused because callers treat an absent file as empty content, not as
// an error.
enum class Got { Content, Missing, Refused };

// The whole file, when it is an ordinary file of at most kIniFileLimit bytes.
#ifdef _WIN32
Got readSmallFile(const fs::path& file, std::string& content, std::string& why) {
    std::error_code ec;
    // Checked first because CreateFileW without backup semantics cannot open a folder, and its
    // error would not say why.
    if (fs::is_directory(file, ec)) {
        why = kNotOrdinary;
        return Got::Refused;
    }
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // Only an absent file or folder counts as Missing; any other failure refuses.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return Got::Missing;
        why = reason(std::error_code(static_cast<int>(code), std::system_category()));
        return Got::Refused;
    }
    Got got = Got::Content;
    LARGE_INTEGER size{};
    // A pipe, console or device is refused before any read, and the size said is checked before
    // reading as well as during it.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        why = kNotOrdinary;
        got = Got::Refused;
    } else if (!::GetFileSizeEx(h, &size) ||
               static_cast<std::uintmax_t>(size.QuadPart) > kIniFileLimit) {
        why = kTooLarge;
        got = Got::Refused;
    }
    // Reads 8192-byte chunks until a zero-byte read, re-checking the running total each time; on
    // refusal `content` may hold part of the file, which callers discard.
    while (got == Got::Content) {
        char buffer[8192];
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            why =
                reason(std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
            got = Got::Refused;
        } else if (n == 0) {
            break;
        } else if (content.size() + n > kIniFileLimit) {
            why = kTooLarge;
            got = Got::Refused;
        } else {
            content.append(buffer, n);
        }
    }
    ::CloseHandle(h);
    return got;
}
#else
Got readSmallFile(const fs::path& file, std::string& content, std::string& why) {
    // Non-blocking, so that a FIFO opens at once (and is then refused) instead of waiting
    // for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as Missing; ENOTDIR, a file standing where a folder was expected, is
        // refused.
        if (errno == ENOENT)
            return Got::Missing;
        why = reason(std::error_code(errno, std::generic_category()));
        return Got::Refused;
    }
    Got got = Got::Content;
    struct stat st {};
    // fstat on the open descriptor checks the very file that will be read, even if the name is
    // changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = reason(std::error_code(errno, std::generic_category()));
        got = Got::Refused;
    } else if (!S_ISREG(st.st_mode)) {
        why = kNotOrdinary;
        got = Got::Refused;
    } else if (static_cast<std::uintmax_t>(st.st_size) > kIniFileLimit) {
        why = kTooLarge;
        got = Got::Refused;
    }
    // The size said is not trusted (a file that grows, a file of the proc file system).
    while (got == Got::Content) {
        char buffer[8192];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = reason(std::error_code(errno, std::generic_category()));
            got = Got::Refused;
        } else if (n == 0) {
            break;
        } else if (content.size() + static_cast<std::size_t>(n) > kIniFileLimit) {
            why = kTooLarge;
            got = Got::Refused;
        } else {
            content.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return got;
}
#endif

// Splits on '\n' and drops one '\r' before it, setting crlf when any line had one; "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty content gives no lines.
std::vector<std::string> splitLines(const std::string& content, bool& crlf) {
    std::vector<std::string> lines;
    crlf = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf = true;
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void report(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    else
        linklog::warning(text);
}

// Writes `content` beside `target` and renames it over `target`. Empty when done, else why not.
#ifdef _WIN32
std::string writeReplacing(const fs::path& target, const std::string& content) {
    // Named ".NAME.PID.tmp" in the target's own folder so the rename stays on one volume; share
    // mode 0 keeps others out while it is written.
    const fs::path temporary =
        target.parent_path() / (L"." + target.filename().wstring() + L"." +
                                std::to_wstring(::GetCurrentProcessId()) + L".tmp");
    const auto systemReason = [] {
        return reason(std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    };
    const HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return systemReason();
    std::string why;
    DWORD written = 0;
    // A short write counts as failure, and FlushFileBuffers must succeed before the rename, so the
    // new content is on disk before it takes the name.
    if (!::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
        written != content.size() || !::FlushFileBuffers(h))
        why = systemReason();
    ::CloseHandle(h);
    // systemReason reads the last system error, so it is called directly after the failing step;
    // on any failure the temporary is deleted.
    if (why.empty() && !replaceFile(temporary, target))
        why = systemReason();
    if (!why.empty())
        ::DeleteFileW(temporary.c_str());
    return why;
}
#else
std::string writeReplacing(const fs::path& target, const std::string& content) {
    const auto systemReason = [] {
        return reason(std::error_code(errno, std::generic_category()));
    };
    // The file's permissions stay; a new file gets those of any new file (0666 less the umask).
    struct stat st {};
    // The target's mode is taken before anything is written; stat follows a link, but
    // WriteIniValue has already resolved one.
    const bool existed = ::stat(target.c_str(), &st) == 0;

    int fd = -1;
    fs::path temporary;
    // Tries up to 100 names ".NAME.PID-N.tmp"; O_EXCL and O_NOFOLLOW mean a leftover file or a
    // link is never reused or followed, EEXIST moves on to the next N, and any other error ends at
    // once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target.parent_path() /
                    ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(attempt) + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemReason();
    }
    if (fd < 0)
        return systemReason();

    std::string why;
    // The permission bits with setuid, setgid and sticky are set on the descriptor before the file
    // gets the target's name.
    if (existed && ::fchmod(fd, st.st_mode & 07777) != 0)
        why = systemReason();
    std::size_t done = 0;
    // Partial writes advance `done`; a signal retries, and a zero-byte write is taken as failure
    // instead of looping forever.
    while (why.empty() && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? systemReason() : std::string("nothing written");
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // fsync before the rename so after a crash the name holds either the old or the whole new
    // content; a failing close can still report a delayed write error.
    if (why.empty() && ::fsync(fd) != 0)
        why = systemReason();
    if (::close(fd) != 0 && why.empty())
        why = systemReason();
    if (why.empty() && !replaceFile(temporary, target))
        why = systemReason();
    if (!why.empty()) {
        ::unlink(temporary.c_str());
        return why;
    }
    // The rename itself reaches the disk with the folder.
    syncFolder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    return {};
}
#endif

}  // namespace

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::filesystem::path& file, std::string* error) {
    if (error)
        error->clear();
    std::string content;
    std::string why;
    // A missing file reads as no lines, so the result is empty with no error.
    if (readSmallFile(file, content, why) == Got::Refused) {
        report(error, "cannot read " + pathText(file) + ": " + why);
        return {};
    }
    bool crlf = false;
    bool inSection = false;
    for (const std::string& line : splitLines(content, crlf)) {
        // Every header switches inSection, so a section named twice is searched in both parts, and
        // the first matching key wins.
        if (auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = keyName(line); k && sameName(*k, key)) {
            // The first '=' of the raw line is the one keyName split at; "Cmd = a=b " gives "a=b",
            // then cut to kIniValueLimit bytes.
            std::string value = trimmed(std::string_view(line).substr(line.find('=') + 1));
            if (value.size() > kIniValueLimit)
                value.resize(kIniValueLimit);
            return value;
        }
    }
    return {};
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::filesystem::path& file, std::string* error) {
    if (error)
        error->clear();
    // A symbolic link stays a link: its target is what gets replaced.
    std::error_code ec;
    fs::path target = file;
    // If symlink_status fails, is_symlink is false and `file` is used as given; weakly_canonical
    // resolves the link so the rename replaces its target and the link stays.
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        const fs::path resolved = fs::weakly_canonical(file, ec);
        if (ec) {
            report(error, "cannot write " + pathText(file) + ": " + reason(ec));
            return false;
        }
        target = resolved;
    }

    std::string content;
    std::string why;
    // A missing target gives no lines, so the write creates the file.
    if (readSmallFile(target, content, why) == Got::Refused) {
        report(error, "cannot write " + pathText(file) + ": " + why);
        return false;
    }
    bool crlf = false;
    std::vector<std::string> lines = splitLines(content, crlf);
#ifdef _WIN32
    // On Windows a new or empty file gets CRLF; elsewhere CRLF is used only when the file already
    // had a line ending in '\r'.
    crlf = crlf || lines.empty();
#endif
    const std::string entry = key + "=" + value;

    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> lastInSection;
    bool inSection = false;
    bool written = false;
    // Only the first section of that name is edited, since sectionLine is set once and later
    // headers of that name leave inSection false; lastInSection follows the last non-blank line
    // there, and the loop stops at the first matching key.
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (auto name = sectionName(lines[i])) {
            inSection = sameName(*name, section) && !sectionLine;
            if (inSection)
                sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(lines[i]).empty())
            lastInSection = i;
        if (auto k = keyName(lines[i]); k && sameName(*k, key)) {
            lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (lastInSection) {
            // A new key goes after the section's last non-blank line: {"[A]","x=1","","[B]"} with
            // y=2 becomes {"[A]","x=1","y=2","","[B]"}.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1), entry);
        } else {
            // With no such section, its header and the entry are appended at the end.
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }

    std::string out;
    for (const std::string& line : lines)
        out += line + (crlf ? "\r\n" : "\n");
    if (std::string failed = writeReplacing(target, out); !failed.empty()) {
        report(error, "cannot write " + pathText(file) + ": " + failed);
        return false;
    }
    return true;
}
