#pragma once

#include "app/FrmMain.h"
#include "tests/app/FakeDialogs.h"
#include "tests/port/PtyPeer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// One main window on its own ports and settings file: the listed port numbers are
// pseudo-terminals that open, the other numbers paths that never do. Everything lives in a
// temporary folder that the backup folder starts in, so no test touches real settings.
// Declare whatever a test job captures before the bench: the bench stops the link thread
// when it goes, and a job still running then must find its state alive.
struct WindowBench {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<PtyPeer>> peers = std::vector<std::unique_ptr<PtyPeer>>(11);
    FakeDialogs dialogs;
    AppOptions options;
    std::unique_ptr<FrmMain> window;

    explicit WindowBench(const QList<int>& openPorts = {}, const QByteArray& config = {}) {
        QStringList devices;
        for (int n = 1; n <= 10; ++n) {
            if (openPorts.contains(n)) {
                peers[static_cast<std::size_t>(n)] = std::make_unique<PtyPeer>();
                devices << peers[static_cast<std::size_t>(n)]->device();
            } else {
                devices << dir.filePath(QStringLiteral("no-port-%1").arg(n));
            }
        }
        setDevices(devices);
        qputenv("KORVANE_CONFIG", configFile().toLocal8Bit());
        if (!config.isEmpty())
            writeFile(configFile(), config);
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        options.dialogs = &dialogs;
        options.workingFolder = path("work");
        options.helpFiles = {path("help.txt")};
        options.drives = [this] {
            return std::vector<std::filesystem::path>{dir.path().toStdString()};
        };
    }
    ~WindowBench() {
        window.reset();
        qunsetenv("KORVANE_PORTS");
        qunsetenv("KORVANE_CONFIG");
    }

    // Puts `device` (a simulator's, say) behind port `port`; before build().
    void setPortDevice(int port, const QString& device) {
        m_devices[port - 1] = device;
        setDevices(m_devices);
    }

    QString configFile() const { return dir.filePath(QStringLiteral("config.ini")); }
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    // Builds the window and runs its start-up to the end of the port choice.
    FrmMain& start() {
        build();
        QSignalSpy done(window.get(), &FrmMain::startUpDone);
        window->Form_Load();
        if (done.isEmpty())
            done.wait(5000);
        return *window;
    }
    FrmMain& build() {
        window = std::make_unique<FrmMain>(options);
        return *window;
    }

    template <class W>
    W* find(const char* name) const {
        return window->findChild<W*>(QString::fromLatin1(name));
    }

    // A double-click as a person makes it: QTest::mouseDClick alone sends no first click,
    // and an item view wants its item pressed before the double-click counts.
    static void doubleClick(QWidget* widget, const QPoint& at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    }

    static void writeFile(const QString& file, const QByteArray& bytes) {
        std::ofstream out(file.toStdString(), std::ios::binary);
        out.write(bytes.constData(), bytes.size());
    }
    void setDevices(const QStringList& devices) {
        m_devices = devices;
        qputenv("KORVANE_PORTS", devices.join(QLatin1Char(':')).toLocal8Bit());
    }

    static QByteArray readFile(const QString& file) {
        std::ifstream in(file.toStdString(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return QByteArray::fromStdString(s.str());
    }

private:
    QStringList m_devices;
};

// A job for the link thread that holds it until the test lets go (or the transfer is
// stopped), showing a status with dots meanwhile, as a transfer waiting on the line does.
struct HeldJob {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<int> runs{0};

    TransferJob job(RunEvent status = events::progress(Step::Receiving, 1, 9)) {
        return [this, status](Transfer& t) {
            ++runs;
            t.view.report(status);
            t.view.setDots(true);
            started = true;
            while (!release && !t.line.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawCancel = t.line.cancelled();
            t.view.setDots(false);
            started = false;
            if (sawCancel) {
                t.view.report(events::end(Ending::Stopped, Outcome::Cancelled));
                return Outcome::Cancelled;
            }
            t.view.report(events::end(Ending::SuccessfulBackup, Outcome::Success));
            return Outcome::Success;
        };
    }
};
