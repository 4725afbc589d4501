#pragma once

#include "protocol/View.h"
#include "report/RunWords.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Records what a transfer reports, answers its questions as the test says.
class RecordingView final : public View {
public:
    std::vector<RunEvent> events;                       // every event, in order
    std::vector<std::string> statuses;                  // each event in the shared words
    std::vector<std::string> results;                   // every comparison result line
    std::vector<bool> dots;                             // every start (true) and stop (false)
    std::vector<std::string> questions;                 // every question asked, restore ones too
    std::vector<std::filesystem::path> restoreSources;  // what each restore question named
    std::filesystem::path folder;  // the backup folder the test gives its runs (Transfer::folder)
    bool answerOk = true;
    std::function<void()> onQuestion;  // e.g. to see what was sent before it

    // A final status is recorded with its note behind it, as a single status line shows it.
    // A recipe's parameters are in `events` only: in the shared words each is its recipe again.
    void report(const RunEvent& event) override {
        events.push_back(event);
        if (event.kind == RunEvent::Kind::Progress && event.step == Step::Parameter)
            return;
        const std::string text = texts::words(event);
        statuses.push_back(event.note.empty() ? text : text + " - " + event.note);
    }
    void setDots(bool running) override { dots.push_back(running); }
    void showResult(const std::string& line) override { results.push_back(line); }
    bool confirmOverwrite(const std::string& message) override {
        questions.push_back(message);
        if (onQuestion)
            onQuestion();
        return answerOk;
    }
    bool confirmRestore(const std::string& question, const std::filesystem::path& source) override {
        restoreSources.push_back(source);
        return confirmOverwrite(question);
    }

    std::string lastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
    // The last event is an end that went well: the run says it succeeded.
    bool endedWell() const { return !events.empty() && events.back().endedWell(); }
};
