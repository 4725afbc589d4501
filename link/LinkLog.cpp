/*
 * Defines both logging categories; the wire one enables its debug messages at first use if
 * KORVANE_WIRE_TRACE is set.
 */
#include "LinkLog.h"

#include <cstdlib>

Q_LOGGING_CATEGORY(lcLink, "korvane.link", QtInfoMsg)

const QLoggingCategory& lcWire() {
    static QLoggingCategory category("korvane.link.wire", QtWarningMsg);
    static const bool on = [] {
        if (std::getenv("KORVANE_WIRE_TRACE") != nullptr)
            category.setEnabled(QtDebugMsg, true);
        return true;
    }();
    (void)on;
    return category;
}
