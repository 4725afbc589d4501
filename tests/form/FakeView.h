#pragma once

#include "form/FormView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A view with no window: it records what the form shows and asks, holds the questions and
// the save-as dialog until the test answers them, and runs the calls the link thread posts
// when the test pumps them, on the test's own thread (the "window's thread").
class FakeView final : public FormView {
public:
    struct Asked {
        Question question;
        std::function<void(bool)> answer;  // empty once answered
        bool withdrawn = false;
    };

    // What the window shows now.
    std::string status;
    std::vector<std::string> statuses;  // every status shown, dots included
    StatusBox box;                      // the status line's box: none unless the test gives one
    std::string statusTip;              // the whole status, as the tooltip holds it
    bool statusWhole = true;            // the line shows all of it
    std::vector<std::string> details;   // every details box opened, with its text
    StatusTone tone = StatusTone::Normal;
    std::string restoreNotice;  // the line below the tabs; empty while it is not shown
    bool dotsRunning = false;
    std::chrono::milliseconds dotInterval{0};
    std::map<Control, bool> enabled;
    std::map<Control, bool> checked;
    std::map<Control, std::string> texts;
    std::optional<Control> panel;  // none until the first showPanel
    std::vector<Control> focused;  // every control given the focus, in order
    PortMenu portMenu;
    std::vector<std::string> messages;
    std::vector<Asked> asked;
    std::vector<std::filesystem::path> helpShown;
    std::vector<std::pair<std::vector<std::string>, std::string>> compareResults;
    std::vector<std::vector<HistoryRow>> histories;  // every History dialog shown
    int closeRequests = 0;
    int startUps = 0;
    std::vector<Outcome> ended;

    // The save-as dialog: what it was asked, and the answer it gives at once unless held.
    std::vector<SaveFileRequest> saveRequests;
    std::filesystem::path saveAnswer;

    // The open dialog: what it was asked, and the answer it gives at once (empty: Cancel).
    std::vector<OpenFileRequest> openRequests;
    std::filesystem::path openAnswer;
    // Every batch window opened, on its file.
    std::vector<std::filesystem::path> batchesShown;

    // The "Network port…" dialog: the current address it offered each time, and the answer it
    // gives at once (nothing: Cancel).
    std::vector<std::string> networkPortOffered;
    std::optional<std::string> networkPortAnswer;

    // "Tidy incomplete backups…": every list shown, what runs while it is up (a test changes
    // the folder meanwhile), and the rows ticked then (nothing: Cancel).
    std::vector<std::vector<TidyRow>> tidyShown;
    std::function<void(const std::vector<TidyRow>&)> onTidy;
    std::optional<std::vector<int>> tidyAnswer;

    // Called with each question as it comes up; may answer it at once.
    std::function<void(Asked&)> onAsk;

    void post(std::function<void()> call) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(call));
        }
        m_postedChanged.notify_all();
    }
    void setStatus(const std::string& text, StatusTone t) override {
        status = text;
        tone = t;
        statuses.push_back(text);
    }
    StatusBox statusBox() const override { return box; }
    void setStatusTip(const std::string& text, bool whole) override {
        statusTip = text;
        statusWhole = whole;
    }
    void showStatusDetails(const std::string& text) override { details.push_back(text); }
    void showRestoreNotice(const std::string& text) override { restoreNotice = text; }
    void startDots(std::chrono::milliseconds interval) override {
        dotsRunning = true;
        dotInterval = interval;
    }
    void stopDots() override { dotsRunning = false; }
    void focus(Control control) override { focused.push_back(control); }
    void setEnabled(Control control, bool on) override { enabled[control] = on; }
    void setChecked(Control control, bool on) override { checked[control] = on; }
    void setText(Control control, const std::string& text) override { texts[control] = text; }
    void showPanel(Control shown) override { panel = shown; }
    void showPortMenu(const PortMenu& items) override { portMenu = items; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void ask(const Question& question, std::function<void(bool)> answered) override {
        asked.push_back({question, std::move(answered), false});
        if (onAsk)
            onAsk(asked.back());
    }
    void withdraw(int questionId) override {
        for (Asked& a : asked) {
            if (a.answer && a.question.id == questionId) {
                a.withdrawn = true;
                answer(a, false);
            }
        }
    }
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(const std::filesystem::path&)> chosen) override {
        saveRequests.push_back(request);
        chosen(saveAnswer);
    }
    void showCompareResult(const std::vector<std::string>& lines,
                           const std::string& summary) override {
        compareResults.emplace_back(lines, summary);
    }
    void showHistory(const std::vector<HistoryRow>& rows) override { histories.push_back(rows); }
    void askNetworkPort(const std::string&, const std::string& current,
                        std::function<void(std::optional<std::string>)> answered) override {
        networkPortOffered.push_back(current);
        answered(networkPortAnswer);
    }
    void chooseOpenFile(const OpenFileRequest& request,
                        std::function<void(const std::filesystem::path&)> chosen) override {
        openRequests.push_back(request);
        chosen(openAnswer);
    }
    void showBatches(const std::filesystem::path& file) override { batchesShown.push_back(file); }
    void showHelp(const std::filesystem::path& file) override { helpShown.push_back(file); }
    void askTidy(const std::vector<TidyRow>& rows,
                 std::function<void(std::optional<std::vector<int>>)> chosen) override {
        tidyShown.push_back(rows);
        if (onTidy)
            onTidy(rows);
        chosen(tidyAnswer);
    }
    void closeWindow() override { ++closeRequests; }
    void startUpDone() override { ++startUps; }
    void transferEnded(Outcome outcome) override { ended.push_back(outcome); }

    // Answers a question that is still up.
    static void answer(Asked& a, bool ok) {
        auto call = std::move(a.answer);
        a.answer = nullptr;
        if (call)
            call(ok);
    }
    Asked* openQuestion() {
        for (Asked& a : asked)
            if (a.answer)
                return &a;
        return nullptr;
    }

    // Runs the posted calls as they come until `done` holds; false after `timeout`. `done`
    // may look at what another thread sets without posting (a job's atomic flag): it is looked
    // at again every few milliseconds, not only when a call comes.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(m_mutex);
                const auto until = std::min(
                    deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
                if (!m_postedChanged.wait_until(lock, until,
                                                [this] { return !m_posted.empty(); })) {
                    if (std::chrono::steady_clock::now() >= deadline)
                        return done();
                    continue;
                }
                call = std::move(m_posted.front());
                m_posted.pop_front();
            }
            call();
        }
        return true;
    }
    // Runs what has been posted so far and whatever comes within `quiet` of it.
    void pumpFor(std::chrono::milliseconds quiet) {
        pumpUntil([] { return false; }, quiet);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_postedChanged;
    std::deque<std::function<void()>> m_posted;
};
