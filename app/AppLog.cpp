/*
 * Defines the korvane.app category, logging info level and above by default.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "korvane.app", QtInfoMsg)
