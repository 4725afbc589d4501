/*
 * Loads the controller's state from the folder's files and writes each piece back in the same
 * form. loadOrCreate makes the folder, then handles the sections, the recipes and the mix log in
 * turn: it reads each file that opens, and otherwise builds a sample and saves it before going on.
 * The first save that fails ends the load with an error. The static format and parse pairs
 * round-trip, so what formatRecipes writes parseRecipes reads back, and the same holds for the mix
 * log; every save goes through writeFile.
 */
#include "sim/StateFolder.h"

#include "sim/OverwriteFile.h"
#include "sim/SampleState.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {

// Returns nothing only when the file cannot be opened; otherwise the whole content is read into
// memory as raw bytes.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

StateFolder::StateFolder(fs::path dir) : m_dir(std::move(dir)) {}

std::string StateFolder::sectionFileName(int n) {
    return "section-" + std::to_string(n) + ".dat";
}

std::optional<ControllerState> StateFolder::loadOrCreate(const SampleSettings& samples,
                                                         std::string* error) {
    std::error_code ec;
    fs::create_directories(m_dir, ec);
    if (ec) {
        if (error) {
            *error = "cannot create " + m_dir.string() + ": " + ec.message();
        }
        return std::nullopt;
    }
    // Its return type is std::nullopt_t, which converts to the empty optional loadOrCreate
    // returns; error may be null, so it is checked first.
    auto fail = [&](const std::string& name) {
        if (error) {
            *error = "cannot write " + (m_dir / name).string();
        }
        return std::nullopt;
    };

    ControllerState state;
    for (int n = 1; n <= kSectionCount; ++n) {
        // Sections are numbered from 1 in file names but stored from index 0.
        auto& section = state.sections[static_cast<std::size_t>(n - 1)];
        if (auto bytes = readFile(m_dir / sectionFileName(n))) {
            section = std::move(*bytes);
        } else {
            section = sampleSection(n);
            if (!saveSection(n, section)) {
                return fail(sectionFileName(n));
            }
        }
    }
    if (auto text = readFile(m_dir / recipesFileName())) {
        parseRecipes(*text, state);
    } else {
        state.recipes = sampleRecipes(samples.seed);
        if (!saveRecipes(state)) {
            return fail(recipesFileName());
        }
    }
    if (auto text = readFile(m_dir / mixLogFileName())) {
        parseMixLog(*text, state);
    } else {
        state.mixLog = samples.mixLogBytes ? sampleMixLog(samples.seed, *samples.mixLogBytes)
                                           : sampleMixLog(samples.seed);
        if (!saveMixLog(state)) {
            return fail(mixLogFileName());
        }
    }
    return state;
}

bool StateFolder::saveSection(int n, const std::string& bytes) {
    return writeFile(sectionFileName(n), bytes);
}

bool StateFolder::saveRecipes(const ControllerState& state) {
    return writeFile(recipesFileName(), formatRecipes(state));
}

bool StateFolder::saveMixLog(const ControllerState& state) {
    return writeFile(mixLogFileName(), formatMixLog(state));
}

std::string StateFolder::formatRecipes(const ControllerState& state) {
    std::string text;
    for (int r = 1; r <= kRecipeCount; ++r) {
        text += std::to_string(r);
        for (const std::string& value : state.recipes[static_cast<std::size_t>(r - 1)]) {
            text += '\t';
            text += value;
        }
        text += '\n';
    }
    return text;
}

void StateFolder::parseRecipes(const std::string& text, ControllerState& state) {
    // Every recipe starts empty, so a recipe the text never names ends with no values.
    state.recipes.assign(kRecipeCount, {});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // With no TAB, tab is npos: the whole line is the number and the value loop never runs, so
        // the line "7" leaves recipe 7 empty.
        const std::size_t tab = line.find('\t');
        const std::string_view number = line.substr(0, tab);
        int r = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), r);
        if (ec != std::errc() || ptr != number.data() + number.size() || r < 1 ||
            r > kRecipeCount) {
            continue;
        }
        auto& values = state.recipes[static_cast<std::size_t>(r - 1)];
        // A recipe number that appears twice keeps only the values of its last line.
        values.clear();
        std::size_t pos = tab;
        // Each value runs from just after one TAB up to the next: "12\ta\tb" has its TAB at 2 and
        // gives "a" then "b"; a trailing TAB adds one empty value.
        while (pos != std::string_view::npos && values.size() < kMaxParameters) {
            const std::size_t next = line.find('\t', pos + 1);
            values.emplace_back(line.substr(
                pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
            pos = next;
        }
    }
}

std::string StateFolder::formatMixLog(const ControllerState& state) {
    std::string text;
    for (const std::string& line : state.mixLog) {
        text += line;
        text += '\n';
    }
    return text;
}

void StateFolder::parseMixLog(const std::string& text, ControllerState& state) {
    state.mixLog.clear();
    std::size_t start = 0;
    // A final LF adds no empty line because the loop stops at the end of the text, while "a\n\nb"
    // gives "a", an empty line and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        state.mixLog.push_back(std::move(line));
        start = end + 1;
    }
}

// The failure is printed here, so callers only act on the bool.
bool StateFolder::writeFile(const std::string& name, const std::string& bytes) {
    const fs::path target = m_dir / name;
    if (!overwriteFile(target.string(), bytes)) {
        std::cerr << "korvane-sim: cannot write " << target.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace korvane::sim
