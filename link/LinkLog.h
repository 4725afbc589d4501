#pragma once

#include <QLoggingCategory>

// korvane.link: opening, closing and losing ports; its debug messages are off unless
// QT_LOGGING_RULES asks for them. korvane.link.wire: every byte that crosses the line; off
// unless KORVANE_WIRE_TRACE is set (or QT_LOGGING_RULES says so).
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcWire)
