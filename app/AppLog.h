#pragma once

#include <QLoggingCategory>

// korvane.app: what the window asked of the link thread and what came back.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
