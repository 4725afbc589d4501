#pragma once

// How the exchanges of one run wait for their answers (see Exchange.h for the waits).
//
// The default pace makes every wait the controller's protocol prescribes. The fast pace takes
// each answer the moment it is complete and sends the next command at once; the proof that
// nothing but answers came follows at checkpoints. A fast pass that cannot be trusted (a
// failure, an answer that came too late for its command, bytes where none should be) is made
// again at the default pace, and the rest of the run stays at that pace.
class Pace {
public:
    static Pace standard() { return Pace(false); }
    static Pace fast() { return Pace(true); }

    // What the user chose for the run.
    bool fastChosen() const { return m_fast; }

    // Whether the exchanges go at the fast pace now: chosen, and not yet fallen back.
    bool fastNow() const { return m_fast && !m_fellBack; }

    // Something came that shows the fast pass's answers cannot all be trusted. Only the fast
    // pace distrusts; the default pace judges every answer as the protocol says.
    void distrust() {
        if (fastNow())
            m_distrusted = true;
    }
    bool distrusted() const { return m_distrusted; }

    // A fast answer has been taken; true for the pass's first, which is followed by a guard.
    bool firstAnswer() { return m_answers++ == 0; }

    // The exchanges of the fast pass are made again, and every later one, at the default pace.
    void fallBack() {
        m_fellBack = true;
        m_distrusted = false;
    }
    bool fellBack() const { return m_fellBack; }

private:
    explicit Pace(bool fast) : m_fast(fast) {}

    bool m_fast;
    bool m_fellBack = false;
    bool m_distrusted = false;
    int m_answers = 0;
};
