// The window program with a stopwatch: starts exactly like korvane-utility, then measures
// what a user would feel. Not shipped; the benchmark runs it instead of the real program.
//
//   KORVANE_BENCH_T0     CLOCK_MONOTONIC nanoseconds when the benchmark started the process
//   KORVANE_BENCH_PROBE  where to write the figures (JSON)
//
// Start-up is the time from T0 until the window has been painted and all ten ports probed.
// Then it clicks "Back-Up" (Full mode), and while the backup runs a 10 ms timer on the GUI
// thread records how late each tick arrives: the delay with which the event loop answers.

#include "app/FrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

class LoopProbe : public QObject {
public:
    static constexpr int kTickMs = 10;

    void start() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = monotonicMs();
            m_delays.push_back(std::max(0.0, now - m_last - kTickMs));
            m_last = now;
        });
        m_last = monotonicMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double percentile(double p) const {
        if (m_delays.empty())
            return 0;
        std::vector<double> sorted = m_delays;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
        return sorted[at];
    }
    double worst() const {
        return m_delays.empty() ? 0 : *std::max_element(m_delays.begin(), m_delays.end());
    }
    std::size_t ticks() const { return m_delays.size(); }

private:
    QTimer m_timer;
    double m_last = 0;
    std::vector<double> m_delays;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane-utility"));
    const double t0 = qEnvironmentVariable("KORVANE_BENCH_T0").toDouble() / 1e6;
    const QString out = qEnvironmentVariable("KORVANE_BENCH_PROBE");

    FrmMain window;
    LoopProbe probe;
    double startupMs = 0;
    double transferStart = 0;

    QObject::connect(&window, &FrmMain::startUpDone, &window, [&] {
        startupMs = monotonicMs() - t0;
        probe.start();
        transferStart = monotonicMs();
        window.findChild<QPushButton*>(QStringLiteral("CmdBackUp"))->click();
    });
    QObject::connect(&window, &FrmMain::transferEnded, &window, [&](Outcome) {
        const double transferMs = monotonicMs() - transferStart;
        probe.stop();
        QFile file(out);
        if (file.open(QIODevice::WriteOnly)) {
            const QString status = window.findChild<QLabel*>(QStringLiteral("LblStatus"))->text();
            file.write(QStringLiteral("{\"startup_ms\": %1, \"transfer_ms\": %2, "
                                      "\"loop_p99_ms\": %3, \"loop_max_ms\": %4, "
                                      "\"ticks\": %5, \"status\": \"%6\"}\n")
                           .arg(startupMs)
                           .arg(transferMs)
                           .arg(probe.percentile(0.99))
                           .arg(probe.worst())
                           .arg(probe.ticks())
                           .arg(status)
                           .toUtf8());
        }
        QApplication::quit();
    });
    window.Form_Load();
    return QApplication::exec();
}
