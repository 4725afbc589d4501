/*
 * Formats a local time as the user's short date and as a time with seconds, for the mix log
 * header. On Windows the std::tm becomes a SYSTEMTIME, the user-default locale's formatters write
 * wide text, and that text is converted to the ANSI code page. Elsewhere the locale's date and
 * time forms come from nl_langinfo, adjusted to a four-digit year and no time zone, then go
 * through strftime and are narrowed to Latin-1. systemDateText and systemTimeText apply this to
 * localNow(). A failed format gives empty text.
 */
#include "protocol/MixLogClock.h"

#include "pc/LocalTime.h"

#include <cwchar>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace {

#ifdef _WIN32

// std::tm counts years from 1900 and months from 0; SYSTEMTIME counts from the year itself and
// from 1. So tm_year 124 and tm_mon 11 become 2024 and 12. Milliseconds stay zero.
SYSTEMTIME systemTime(const std::tm& when) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(when.tm_year + 1900);
    st.wMonth = static_cast<WORD>(when.tm_mon + 1);
    st.wDay = static_cast<WORD>(when.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(when.tm_wday);
    st.wHour = static_cast<WORD>(when.tm_hour);
    st.wMinute = static_cast<WORD>(when.tm_min);
    st.wSecond = static_cast<WORD>(when.tm_sec);
    return st;
}

std::string ansi(const wchar_t* text) {
    // With length -1 the count includes the terminating null. An n of 1 is empty text and 0 is a
    // failure; the resize below cuts the null off.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

#else

// strftime's text in the locale's own encoding, narrowed to Latin-1.
std::string latin1(const std::string& text) {
    std::string out;
    std::mbstate_t state{};
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, at, left, &state);
        // After an invalid or cut-off sequence the conversion state is undefined, so it starts
        // over at the next byte.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // Not a character of this locale: the byte as it is.
            out += *at;
            state = std::mbstate_t{};
            ++at;
            --left;
            continue;
        }
        // A null character converts from one byte while mbrtowc returns 0, so 1 keeps the loop
        // moving.
        const std::size_t used = n == 0 ? 1 : n;
        out += static_cast<unsigned long>(wc) <= 0xFF ? static_cast<char>(wc) : '?';
        at += used;
        left -= used;
    }
    return out;
}

std::string formatted(const std::string& format, const std::tm& when) {
    if (format.empty())
        return {};
    char buffer[256];
    // strftime returns 0 when the text does not fit in 256 bytes, which gives empty text.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &when);
    return latin1(std::string(buffer, n));
}

// The locale's date form with "%y" (two-digit year) widened to "%Y": a mix log is read
// years later, and the century must be on it.
std::string dateForm() {
    std::string form = nl_langinfo(D_FMT);
    // For example, "%d/%m/%y" becomes "%d/%m/%Y". Skipping the character after each '%' keeps
    // "%%y" a literal.
    for (std::size_t i = 0; i + 1 < form.size(); ++i) {
        if (form[i] != '%')
            continue;
        if (form[i + 1] == 'y')
            form[i + 1] = 'Y';
        ++i;
    }
    return form;
}

// The locale's time form less any time zone ("%Z", "%z") and the blanks it leaves.
std::string timeForm() {
    const std::string_view form = nl_langinfo(T_FMT);
    std::string kept;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // A lone '%' at the end is copied as it is. Any other pair is copied whole, so "%%Z" stays
        // literal.
        if (form[i] == '%' && i + 1 < form.size()) {
            if (form[i + 1] == 'Z' || form[i + 1] == 'z') {
                ++i;
                continue;
            }
            kept += form[i];
            kept += form[++i];
            continue;
        }
        kept += form[i];
    }
    // For example, "%H:%M:%S %Z" loses "%Z" and then its trailing blank. The loop below shrinks
    // inner double blanks to one.
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    while (!kept.empty() && kept.front() == ' ')
        kept.erase(0, 1);
    for (std::size_t at; (at = kept.find("  ")) != std::string::npos;)
        kept.erase(at, 1);
    return kept;
}

#endif

}  // namespace

std::string shortDateText(const std::tm& when) {
#ifdef _WIN32
    const SYSTEMTIME st = systemTime(when);
    wchar_t buffer[128];
    if (::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, 128,
                          nullptr) == 0)
        return {};
    return ansi(buffer);
#else
    return formatted(dateForm(), when);
#endif
}

std::string longTimeText(const std::tm& when) {
#ifdef _WIN32
    const SYSTEMTIME st = systemTime(when);
    wchar_t buffer[128];
    if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, buffer, 128) == 0)
        return {};
    return ansi(buffer);
#else
    return formatted(timeForm(), when);
#endif
}

std::string systemDateText() {
    return shortDateText(localNow());
}

std::string systemTimeText() {
    return longTimeText(localNow());
}
