// A Full backup against a controller that answers each section's command with fuzz bytes.
// "Successful backup" only when every one of 1.KVX to 9.KVX holds lines that came between a
// line "[" and a line "]" in those bytes; never anything else.
#include "protocol/FullBackup.h"

#include "fuzz/Scratch.h"
#include "store/FileNames.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Input: the nine answers, separated by 0xFF bytes (missing ones are silence).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> answers;
    std::size_t start = 0;
    for (int n = 0; n < 9; ++n) {
        const std::size_t end = std::min(input.find('\xff', start), input.size());
        answers.push_back(start < input.size() ? input.substr(start, end - start) : std::string());
        start = end + 1;
    }

    const fs::path& base = scratchFolder("backup");
    std::error_code ec;
    fs::remove_all(base / "set", ec);
    fs::create_directories(base / "set");

    ScriptedLine line;
    line.controller = [&answers](const std::string& command) {
        if (command.size() == 3 && command[0] == '#' && command[2] == 'R' && command[1] >= '1' &&
            command[1] <= '9')
            return answers[static_cast<std::size_t>(command[1] - '1')];
        return std::string();
    };
    RecordingView view;
    view.folder = base / "set";
    Transfer t{line, view, Timing::production()};
    t.folder = view.folder;
    const Outcome outcome = backupFullSet(t);
    const bool success = view.lastStatus() == "Successful backup";
    if (success != (outcome == Outcome::Success))
        std::abort();
    if (!success) {
        // A failed run leaves no set behind.
        if (fs::exists(sectionFilePath(view.folder, 1)))
            std::abort();
        return 0;
    }

    // Every section file is lines that stood between "[" and "]" in what came (LF is dropped
    // as it arrives, CR ends a line).
    std::string stream = "\r";
    for (const std::string& a : answers)
        for (const char c : a)
            if (c != '\n')
                stream += c;
    for (int n = 1; n <= 9; ++n) {
        std::string body = readAll(sectionFilePath(view.folder, n));
        std::string lines;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body.compare(i, 2, "\r\n") == 0) {
                lines += '\r';
                ++i;
            } else if (body[i] == '\r' || body[i] == '\n') {
                std::abort();  // a line end inside a line
            } else {
                lines += body[i];
            }
        }
        if (stream.find("\r[\r" + lines + "]\r") == std::string::npos)
            std::abort();
    }
    return 0;
}
