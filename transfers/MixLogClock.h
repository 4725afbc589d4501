#pragma once

#include <QLocale>
#include <QString>

#include <string>

// The two halves of the mix log's time stamp, read from the system clock in the system's
// own forms and given as 8-bit text for the file (Latin-1 on POSIX, the ANSI code page on
// Windows).
std::string systemDateText();  // the short date, e.g. 31/12/2024
std::string systemTimeText();  // hours, minutes and seconds, e.g. 14:05:09

// The locale's time form with seconds and without the time zone: its long form less the
// zone ("t" tokens), as the short form of most locales drops the seconds.
QString timeFormatWithSeconds(const QLocale& locale);
