#pragma once

#include "mixlog/MixLogColumns.h"

#include <string>

// A small mix log as the download writes it, for the batch window's tests in every view.
namespace batchfixture {

inline std::string header() {
    const std::string rule(kMixLogRule);
    return rule + "\r\n   Korvane Utility: QT4815 V1.1\r\n" + rule +
           "\r\nMix Log created: 17/12/2026  06:00:00\r\n\r\n" + std::string(mixLogColumnHeader()) +
           "\r\n";
}

// One controller line: the fields a test looks at, the rest as a controller writes them.
inline std::string batch(int recipe, int number, const std::string& actual,
                         const std::string& error, const std::string& alarms,
                         const std::string& time, const std::string& date) {
    return std::to_string(recipe) + ", " + std::to_string(number) + ", 1000, 120.0, AUTO, " +
           actual + ", 2.1, 6.5, 0.45, 0.0, " + error + ", 0.0, 0.0, 10, 20, 30, 60, " + alarms +
           ", 00, 0, 0, 0, " + time + ", " + date + "\r\n";
}

inline const std::string kB1 = batch(3, 1, "118.5", "-1.5", "00", "06:05:00", "01/12/26");
inline const std::string kB2 = batch(5, 2, "121.0", "1.0", "04", "06:15:00", "01/12/26");
inline const std::string kB3 = batch(3, 3, "---", "0.0", "00", "07:00:00", "02/12/26");
inline const std::string kB4 = batch(5, 4, "99.5", "0.5", "00", "08:00:00", "30/11/26");

// Three downloads: the second found the controller silent, the third repeats the first's
// batches, holds a line that is no batch (line 27) and one new batch. Batch 2 has an alarm.
inline std::string threeDownloads() {
    return header() + kB1 + kB2 + kB3 + "\r\n" + header() + "\r\n" + header() + kB1 + kB2 + kB3 +
           "garbage,line\r\n" + kB4 + "\r\n";
}

}  // namespace batchfixture
