#pragma once

#include "report/RunEvent.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// How far a run has come and how long it has still to go, as both edges show it behind the
// shared words of a progress event: " of 9", " (parameter 12)", " … about 30 s left".
//
// The time left comes from the run itself. Until a step has finished it is what the controller
// is known to make the run wait (the event's `left`, for this step and each one still to come);
// once steps have finished it is their average length times the steps still to come, less the
// time the current step has already taken. Nothing is said when neither is known.
//
// One object follows one run. Thread: the one that reports the run's events.
class ProgressCount {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `ellipsis`: what stands between the count and the time left ("…" in the window, "..."
    // on a terminal that is not UTF-8).
    explicit ProgressCount(std::string ellipsis, Clock now = std::chrono::steady_clock::now);

    // What goes behind texts::words(event); empty for an event that has no count.
    std::string suffix(const RunEvent& event);

    // Seconds as the user reads them: "about 30 s left", "about 4 min left"; empty under 1 s.
    static std::string timeLeft(std::chrono::milliseconds left);

private:
    std::chrono::milliseconds estimate(const RunEvent& event,
                                       std::chrono::steady_clock::time_point now);

    std::string m_ellipsis;
    Clock m_now;
    bool m_started = false;
    Step m_step = Step::Quiet;                        // the kind of step the times are taken of
    int m_first = 0;                                  // the first step the clock saw
    int m_current = 0;                                // the step going on
    std::chrono::steady_clock::time_point m_begun{};  // when the first step began
    std::chrono::steady_clock::time_point m_currentBegun{};  // when the current one did
    std::chrono::milliseconds m_wait{0};                     // the known wait of the current step
};
