#pragma once

#include "sim/ControllerState.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::sim {

// The controller's memory kept as plain files, so tests and people can inspect
// or prepare it:
//   section-1.dat ... section-9.dat  raw bytes of each memory section
//   recipes.tsv   one line per recipe 1..199: "r<TAB>v1<TAB>v2...<LF>"; the
//                 number of TABs is the number of values (0..50)
//   mixlog.txt    the mix log, one LF-ended line each
// Each change is written back at once, before it is answered, so whoever got
// the answer finds it on disk.
class StateFolder {
public:
    struct SampleSettings {
        std::uint64_t seed = 1;
        // Size of a sample mix log; unset gives a typical day's log.
        std::optional<std::size_t> mixLogBytes;
    };

    explicit StateFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return m_dir; }

    // Reads every file; a file that is missing gets a sample, written at once.
    // Returns nothing when the folder cannot be created or written.
    std::optional<ControllerState> loadOrCreate(const SampleSettings& samples, std::string* error);

    bool saveSection(int n, const std::string& bytes);
    bool saveRecipes(const ControllerState& state);
    bool saveMixLog(const ControllerState& state);

    static std::string sectionFileName(int n);
    static const char* recipesFileName() { return "recipes.tsv"; }
    static const char* mixLogFileName() { return "mixlog.txt"; }

    static std::string formatRecipes(const ControllerState& state);
    // Lines that name no recipe 1..199 are skipped, values past 50 dropped, and
    // recipes the text does not mention hold no values.
    static void parseRecipes(const std::string& text, ControllerState& state);
    static std::string formatMixLog(const ControllerState& state);
    static void parseMixLog(const std::string& text, ControllerState& state);

private:
    bool writeFile(const std::string& name, const std::string& bytes);

    std::filesystem::path m_dir;
};

}  // namespace korvane::sim
