#pragma once

#include <string>
#include <string_view>

namespace korvane::sim {

// Replaces a file's content in place: written over the old bytes, then cut to
// length. Neither a rename nor a truncation to zero, because ext4 answers both
// by flushing the file to disk at once, which can hold up the controller's
// reply for many milliseconds when the disk is busy. A reader that looks after
// the change is answered sees the whole new content.
bool overwriteFile(const std::string& path, std::string_view bytes);

}  // namespace korvane::sim
