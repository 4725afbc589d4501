#pragma once

#include "report/Outcome.h"

// The exit statuses of `korvane`, documented in its --help.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;  // the transfer failed or was stopped
inline constexpr int kExitUsage = 2;   // usage, port, existing file, or nothing sent

inline int exitStatusFor(Outcome outcome) {
    switch (outcome) {
        case Outcome::Success:
            return kExitSuccess;
        case Outcome::Failed:
        case Outcome::Cancelled:
            return kExitFailed;
        case Outcome::NotStarted:
        case Outcome::Declined:
            return kExitUsage;
    }
    return kExitFailed;
}
