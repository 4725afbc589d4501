#pragma once

// How the exchanges of one run wait for their answers, decided here for each exchange.
//
// The default pace makes every wait the controller's protocol prescribes. The fast pace
// takes each answer the moment it is complete, then sends the next command only once the
// line has stayed quiet for the reply silence after it; an answer not complete when the
// default wait would have ended is handled exactly as the default pace handles it then, so
// fast never gives up sooner. A fast exchange whose answer is missing or cut, or followed by
// more than line ends, is asked once more at the default pace before it counts (only reads
// and parameter writes are asked this way: the same command again asks for the same thing).
class Pace {
public:
    static Pace standard() { return Pace(false); }
    static Pace fast() { return Pace(true); }

    // What the user chose for the run.
    bool fastChosen() const { return m_fast; }

    // Whether the next exchange takes its answer the fast way. A controller that has needed
    // kMaxRepeats repeats in one run keeps missing commands that follow its answers closely;
    // the rest of that run goes at the default pace, which then costs less than a repeat
    // every other exchange.
    bool fastNext() const { return m_fast && !m_keepDefault && m_repeats < kMaxRepeats; }

    // The line did not stay quiet after a fast answer: the rest of the run goes at the
    // default pace, whose waits leave room for what such a line sends.
    void keepDefault() { m_keepDefault = true; }

    // A fast exchange is being asked again at the default pace.
    void repeating() { ++m_repeats; }
    int repeats() const { return m_repeats; }

    static constexpr int kMaxRepeats = 3;

private:
    explicit Pace(bool fast) : m_fast(fast) {}

    bool m_fast;
    bool m_keepDefault = false;
    int m_repeats = 0;
};
