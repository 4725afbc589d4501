/*
 * Owns a path that its destructor deletes recursively with errors ignored, leaving an empty path
 * alone, and makes unique temporary folders with mkdtemp, giving an empty path when that fails.
 */
#include "sim/ScopedPath.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace korvane::sim {

ScopedPath::~ScopedPath() {
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);  // a symbolic link goes, not its target
    }
}

std::filesystem::path ScopedPath::makeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-sim-XXXXXX";
    // mkdtemp fills in the XXXXXX of the pattern in place, so the pattern becomes the created
    // folder's path.
    if (!mkdtemp(pattern.data())) {
        return {};
    }
    return pattern;
}

}  // namespace korvane::sim
