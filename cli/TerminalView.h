#pragma once

#include "DotTicker.h"
#include "View.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

// The transfers' view on standard output: every status on a line of its own, as it is set,
// bytes as they are. On a terminal the line stays open so that the progress dots can follow
// the status, and a recipe backup shows " of N" behind "Recipe n"; elsewhere (a pipe, a
// file) only the exact status lines are written. The overwrite question is answered by
// --yes; without it the refusal is reported on standard error. A restore asks nothing and
// names the folder or file it restores from as its first line.
class TerminalView final : public View {
public:
    struct Setup {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        bool terminal = false;
        std::filesystem::path folder;
        bool overwriteAllowed = false;  // --yes
        int recipeCount = 0;            // N of "of N"; 0: none shown
        std::chrono::milliseconds dotInterval{1500};
    };

    explicit TerminalView(const Setup& setup);
    ~TerminalView() override;

    void setStatus(const std::string& text) override;
    void setDots(bool running) override;
    std::filesystem::path backupFolder() override { return m_setup.folder; }
    bool confirmOverwrite(const std::string& message) override;
    bool confirmRestore(const std::string& question, const std::filesystem::path& source) override;
    void setFinalStatus(const std::string& status, const std::string& note) override;

    // Ends the open line on a terminal; after it the output is complete.
    void finish();

private:
    void appendDot();
    void write(const std::string& bytes);
    void put(const std::string& bytes);  // m_outMutex held
    std::string progressSuffix(const std::string& status) const;

    const Setup m_setup;
    std::mutex m_outMutex;
    bool m_lineOpen = false;            // a terminal line waits for dots or the next status
    std::unique_ptr<DotTicker> m_dots;  // on a terminal only
};
