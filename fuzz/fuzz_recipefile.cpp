// A recipe restore from any Recipes.KVX, against a controller that takes every value: the
// commands sent are exactly those the file's lines give by the reading rules (TAB ends a
// field, CR or a lone LF ends a line, blanks are dropped), and nothing at all is sent when a
// line holds more than 50 values.
#include "protocol/RecipeRestore.h"

#include "fuzz/Scratch.h"
#include "store/FileNames.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The commands the file should give, each ended CR; nothing when a line is refused.
std::optional<std::string> expectedCommands(const std::string& file) {
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    bool afterCr = false;
    for (const char c : file) {
        const bool wasAfterCr = afterCr;
        afterCr = false;
        if (c == '\t') {
            lines.back().emplace_back();
        } else if (c == '\r' || (c == '\n' && !wasAfterCr)) {
            afterCr = c == '\r';
            lines.emplace_back(1);
        } else if (c != ' ' && c != '\n') {
            lines.back().back() += c;
        }
    }
    std::string out;
    for (const auto& fields : lines) {
        if (fields.size() > 51)
            return std::nullopt;
        for (std::size_t p = 1; p < fields.size(); ++p)
            out += "#R " + fields[0] + " " + std::to_string(p) + " " + fields[p] + "\r";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const fs::path& folder = scratchFolder("recipes");
    {
        std::ofstream out(recipeFilePath(folder), std::ios::binary | std::ios::trunc);
        out << file;
    }
    ScriptedLine line;
    line.controller = [](const std::string&) { return std::string("00\r"); };
    RecordingView view;
    view.folder = folder;
    Transfer t{line, view, Timing::production()};
    t.folder = view.folder;
    const Outcome outcome = restoreRecipes(t);

    const std::optional<std::string> expected = expectedCommands(file);
    if (line.sent() != expected.value_or(std::string()))
        std::abort();
    if (outcome != (expected ? Outcome::Success : Outcome::NotStarted))
        std::abort();
    return 0;
}
