#include "report/ProgressCount.h"

#include <algorithm>

using std::chrono::milliseconds;

namespace {

// The steps that go one after another, each `which` of `of`, and take their time.
bool timedStep(Step step) {
    return step == Step::Receiving || step == Step::Sending || step == Step::Recipe ||
           step == Step::Parameter;
}

// A parameter is a moment of its recipe: the recipe is the step that is timed.
Step timedAs(Step step) {
    return step == Step::Parameter ? Step::Recipe : step;
}

}  // namespace

ProgressCount::ProgressCount(std::string ellipsis, Clock now)
    : m_ellipsis(std::move(ellipsis)), m_now(std::move(now)) {}

std::string ProgressCount::timeLeft(milliseconds left) {
    using std::chrono::seconds;
    if (left < seconds(1))
        return {};
    // Under two minutes in seconds, rounded up so that "about 1 s" never stands for 1.9 s;
    // beyond that in whole minutes, rounded to the nearest.
    if (left < std::chrono::minutes(2)) {
        const auto s = (left.count() + 999) / 1000;
        return "about " + std::to_string(s) + " s left";
    }
    const auto m = (left.count() + 30000) / 60000;
    return "about " + std::to_string(m) + " min left";
}

milliseconds ProgressCount::estimate(const RunEvent& e, std::chrono::steady_clock::time_point now) {
    const Step step = timedAs(e.step);
    // A new kind of step, or a run that went back (a fast pass made again at the default
    // pace): the clock starts afresh.
    if (!m_started || step != m_step || e.which < m_current) {
        m_started = true;
        m_step = step;
        m_first = m_current = e.which;
        m_begun = m_currentBegun = now;
        m_wait = e.step == Step::Parameter ? milliseconds(0) : e.left;
    } else if (e.which != m_current) {
        m_current = e.which;
        m_currentBegun = now;
        m_wait = e.step == Step::Parameter ? milliseconds(0) : e.left;
    } else if (e.step != Step::Parameter && e.left > milliseconds(0)) {
        m_wait = e.left;
    }
    const int toCome = e.of - m_current + 1;  // this step and those after it
    if (toCome <= 0)
        return milliseconds(0);
    const auto into = std::chrono::duration_cast<milliseconds>(now - m_currentBegun);
    const int done = m_current - m_first;
    milliseconds left{0};
    if (done > 0) {
        const auto taken = std::chrono::duration_cast<milliseconds>(m_currentBegun - m_begun);
        left = taken / done * toCome;
    } else {
        left = m_wait * toCome;
    }
    return std::max(milliseconds(0), left - into);
}

std::string ProgressCount::suffix(const RunEvent& e) {
    if (e.kind != RunEvent::Kind::Progress || e.of <= 0 || e.labelled)
        return {};
    std::string out;
    if (e.step == Step::Parameter || timedStep(e.step) || e.step == Step::Received ||
        e.step == Step::Sent)
        out = " of " + std::to_string(e.of);
    if (out.empty())
        return out;
    if (e.step == Step::Parameter)
        out += " (parameter " + std::to_string(e.parameter) + ")";
    if (!timedStep(e.step))
        return out;
    const std::string time = timeLeft(estimate(e, m_now()));
    if (!time.empty())
        out += " " + m_ellipsis + " " + time;
    return out;
}
