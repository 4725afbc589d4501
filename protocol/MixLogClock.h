#pragma once

#include <ctime>
#include <string>

// The two halves of the mix log's time stamp, read from the system clock in the user's own
// forms and given as 8-bit text for the file.
//   POSIX: the locale the program set with setlocale(LC_ALL, "") (LC_TIME for the forms,
//   LC_CTYPE for the characters): its date form (nl_langinfo D_FMT) with the year always in
//   four digits, and its time form (T_FMT) without a time zone. Latin-1 text; a character
//   beyond Latin-1 becomes '?'.
//   Windows: the user's short date (GetDateFormatEx, DATE_SHORTDATE) and time
//   (GetTimeFormatEx, with seconds), in the ANSI code page.
std::string systemDateText();  // the short date, e.g. 31/12/2024
std::string systemTimeText();  // hours, minutes and seconds, e.g. 14:05:09

// The same forms for a given local time.
std::string shortDateText(const std::tm& when);
std::string longTimeText(const std::tm& when);
