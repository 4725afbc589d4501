#include "protocol/MixLogClock.h"

#include <doctest/doctest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::mktime(&t);  // fills in the weekday
    return t;
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

}  // namespace

#ifndef _WIN32

bool isDigits(const std::string& text) {
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

// The user's forms, as setlocale(LC_ALL, "") makes them: the locales come from the build
// folder (LOCPATH), made there by localedef, so the test does not depend on what the machine
// has installed.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_ok(std::setlocale(LC_ALL, name) != nullptr) {}
    ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

TEST_CASE("The mix log's date and time in the user's forms") {
    struct Case {
        const char* locale;
        const char* afternoonDate;  // 31 December 2024, 14:05:09
        const char* afternoonTime;
        const char* morningDate;  // 2 January 2024, 09:03:04
        const char* morningTime;
    };
    const Case cases[] = {
        // A two-digit year in the locale's form is widened to four digits.
        {"C", "12/31/2024", "14:05:09", "01/02/2024", "09:03:04"},
        {"en_GB.UTF-8", "31/12/2024", "14:05:09", "02/01/2024", "09:03:04"},
        // The 12-hour form keeps its seconds and AM/PM.
        {"en_US.UTF-8", "12/31/2024", "02:05:09 PM", "01/02/2024", "09:03:04 AM"},
        // Dots stay dots.
        {"fi_FI.UTF-8", "31.12.2024", "14.05.09", "02.01.2024", "09.03.04"},
        // Characters beyond Latin-1 cannot go into the 8-bit file; each becomes '?'.
        {"zh_CN.UTF-8", "2024?12?31?", "14?05?09?", "2024?01?02?", "09?03?04?"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.locale);
        LocaleScope scope(c.locale);
        REQUIRE_MESSAGE(scope.ok(), "locale missing; the build makes it with localedef");
        const std::tm afternoon = at(2024, 12, 31, 14, 5, 9);
        const std::tm morning = at(2024, 1, 2, 9, 3, 4);
        CHECK(shortDateText(afternoon) == c.afternoonDate);
        CHECK(longTimeText(afternoon) == c.afternoonTime);
        CHECK(shortDateText(morning) == c.morningDate);
        CHECK(longTimeText(morning) == c.morningTime);
    }
}

TEST_CASE("The system clock's date and time are now, in the user's forms") {
    LocaleScope scope("en_GB.UTF-8");
    REQUIRE(scope.ok());
    const std::tm before = localNow();
    const std::string date = systemDateText();
    const std::string time = systemTimeText();
    const std::tm after = localNow();
    CAPTURE(date);
    CAPTURE(time);
    CHECK((date == shortDateText(before) || date == shortDateText(after)));
    REQUIRE(time.size() == 8);
    CHECK((isDigits(time.substr(0, 2)) && time[2] == ':' && isDigits(time.substr(3, 2)) &&
           time[5] == ':' && isDigits(time.substr(6, 2))));
    const int seconds = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                        std::stoi(time.substr(6, 2));
    const int from = before.tm_hour * 3600 + before.tm_min * 60 + before.tm_sec;
    const int to = after.tm_hour * 3600 + after.tm_min * 60 + after.tm_sec;
    CHECK((from <= to ? (seconds >= from && seconds <= to) : (seconds >= from || seconds <= to)));
}

#else

TEST_CASE("The mix log's date and time in the user's forms") {
    // Windows: the user's short date and time, whatever they are; the test sees the parts.
    const std::tm afternoon = at(2024, 12, 31, 14, 5, 9);
    const std::string date = shortDateText(afternoon);
    const std::string time = longTimeText(afternoon);
    CAPTURE(date);
    CAPTURE(time);
    CHECK(date.find("31") != std::string::npos);
    CHECK(date.find("12") != std::string::npos);
    CHECK(date.find("24") != std::string::npos);
    CHECK(time.find("05") != std::string::npos);
    CHECK(time.find("09") != std::string::npos);
}

TEST_CASE("The system clock's date and time are now, in the user's forms") {
    // Windows: today's day of the month and year, and the minute, in whatever short date and
    // long time forms the user has (a long time form always writes the minute as two digits).
    const std::tm before = localNow();
    const std::string date = systemDateText();
    const std::string time = systemTimeText();
    const std::tm after = localNow();
    CAPTURE(date);
    CAPTURE(time);
    const auto shows = [&](const std::tm& t) {
        char year[3], minute[3];
        std::snprintf(year, sizeof year, "%02d", (t.tm_year + 1900) % 100);
        std::snprintf(minute, sizeof minute, "%02d", t.tm_min);
        return date.find(std::to_string(t.tm_mday)) != std::string::npos &&
               date.find(year) != std::string::npos && time.find(minute) != std::string::npos;
    };
    CHECK((shows(before) || shows(after)));
}

#endif
