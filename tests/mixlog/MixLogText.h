#pragma once

#include "mixlog/MixLogColumns.h"

#include <cstdio>
#include <string>
#include <vector>

// Mix log files as the download writes them, for the tests: header blocks and batch lines.
namespace mixlogtext {

inline std::string header(const char* end = "\r\n") {
    std::string text;
    text += std::string(kMixLogRule) + end;
    text += "   Korvane Utility: QT4815 V1.1" + std::string(end);
    text += std::string(kMixLogRule) + end;
    text += "Mix Log created: 17/12/2026  02:00:05" + std::string(end);
    text += end;
    text += std::string(mixLogColumnHeader()) + end;
    return text;
}

// A batch line in the controller's form; `batch` makes it unique, `alarms` its first alarm
// field.
inline std::string batchLine(int batch, int recipe = 3, const char* alarms = "00",
                             const char* date = "04/03/24", const char* time = "06:12:30") {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d, %d, 1500, 5.5, AUTO, 812.4, 3.1, 5.4, 0.45, 10.2, -1.5, 0.0, 0.0, 15, 30, "
                  "40, 85, %s, 00, 0, 1, 0, %s, %s",
                  recipe, batch, alarms, time, date);
    return text;
}

// One download: a header, the lines, and the empty line of the read that timed out.
inline std::string block(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text = header(end);
    for (const std::string& line : lines)
        text += line + end;
    text += end;
    return text;
}

}  // namespace mixlogtext
