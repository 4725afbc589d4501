/*
 * Writes the form's log lines to standard error with a fixed prefix, one mutex keeping lines
 * whole; debug lines pass only when KORVANE_FORM_DEBUG is non-empty and not "0", read once on
 * first use.
 */
#include "form/FormLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

void write(std::string_view text) {
    static std::mutex mutex;
    // The whole line is built before locking, so the lock covers only the single fputs.
    const std::string line = "korvane.form: " + std::string(text) + "\n";
    std::lock_guard lock(mutex);
    std::fputs(line.c_str(), stderr);
}

}  // namespace

namespace formlog {

bool debugEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KORVANE_FORM_DEBUG");
        return value && *value && std::string_view(value) != "0";
    }();
    return enabled;
}

void debug(std::string_view text) {
    if (debugEnabled())
        write(text);
}

void warning(std::string_view text) {
    write(text);
}

}  // namespace formlog
