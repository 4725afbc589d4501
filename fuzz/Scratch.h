#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

// A folder of this process's own below the temporary folder, made on first use. fuzz/run
// points TMPDIR at a folder of its own on a RAM disk and removes it afterwards (libFuzzer
// ends without running the program's exit handlers).
inline const std::filesystem::path& scratchFolder(const char* name) {
    static const std::filesystem::path folder = [name] {
        const auto f = std::filesystem::temp_directory_path() /
                       (std::string("korvane-fuzz-") + name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}
