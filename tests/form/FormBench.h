#pragma once

#include "form/Form.h"
#include "tests/form/FakeView.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// One form over a fake view, with its settings and help file in a fresh folder and no port
// that opens: on Windows COM1 to COM10 lead nowhere here, elsewhere the ten ports are paths
// in that folder with nothing behind them.
struct FormBench {
    TempDir dir;
    FakeView view;
    FormSetup setup;
    std::unique_ptr<Form> form;

    FormBench() {
#ifndef _WIN32
        std::string ports;
        for (int n = 1; n <= 10; ++n)
            ports += (n > 1 ? ":" : "") + (dir.path() / ("no-port-" + std::to_string(n))).string();
        setenv("KORVANE_PORTS", ports.c_str(), 1);
#endif
        setup.configPath = dir.path() / "config.ini";
        setup.helpFiles = {dir.path() / "help.txt"};
        setup.timing.dotInterval = std::chrono::milliseconds(20);
    }
    ~FormBench() {
        form.reset();
    }

    // Builds the form as a view does and runs its start-up to the end of the port choice.
    Form& start() {
        build();
        form->WindowPainted();
        REQUIRE(view.pumpUntil([this] { return view.startUps == 1; }));
        return *form;
    }
    Form& build() {
        form = std::make_unique<Form>(view, setup);
        form->DirBackup_Change(dir.path());
        form->Form_Load();
        return *form;
    }

    // Pumps until the running transfer has ended.
    void waitForEnd(std::size_t count = 1) {
        REQUIRE(view.pumpUntil([&] { return view.ended.size() >= count; }));
    }

    void writeFile(const std::filesystem::path& file, const std::string& bytes) const {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    std::string readFile(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// A job for the link thread that holds it until the test lets go (or the transfer is
// stopped), showing a status with dots meanwhile, as a transfer waiting on the line does.
struct HeldJob {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<int> runs{0};

    TransferJob job(RunEvent status = events::progress(Step::Receiving, 1)) {
        return [this, status](Transfer& t) {
            ++runs;
            t.view.report(status);
            t.view.setDots(true);
            started = true;
            while (!release && !t.line.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
