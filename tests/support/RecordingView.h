#pragma once

#include "View.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Records what a transfer shows, answers its questions as the test says.
class RecordingView final : public View {
public:
    std::vector<std::string> statuses;                  // every status text, in order
    std::vector<std::string> results;                   // every comparison result line
    std::vector<bool> dots;                             // every start (true) and stop (false)
    std::vector<std::string> questions;                 // every question asked, restore ones too
    std::vector<std::filesystem::path> restoreSources;  // what each restore question named
    std::filesystem::path folder;                       // the backup folder handed out
    bool answerOk = true;
    std::function<void()> onFolderRead;  // e.g. to change the folder mid-run
    std::function<void()> onQuestion;    // e.g. to see what was sent before it
    int folderReads = 0;

    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void setDots(bool running) override { dots.push_back(running); }
    void showResult(const std::string& line) override { results.push_back(line); }
    std::filesystem::path backupFolder() override {
        ++folderReads;
        if (onFolderRead)
            onFolderRead();
        return folder;
    }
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
};
