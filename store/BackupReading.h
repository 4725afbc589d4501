#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Backup files read once, whole, into memory, before anything goes to the controller: a
// restore sends exactly the bytes it checked, and a comparison compares exactly those, whatever
// happens to the files on the disk meanwhile. A backup holds a few hundred kilobytes at most,
// so anything past a bound far above that (texts::kMaxBackupBytes, all files of a set
// together) is refused without being read further.

enum class FileRead {
    Read,        // all of it
    Unopened,    // cannot be opened (nothing there, or no right to read it)
    NotPlain,    // a link, a pipe, a device or a folder stands at the name: never followed
    Unreadable,  // opened, but cannot be read to its end
    TooLarge,    // more than the room given
};

// The whole file into `bytes` when it holds at most `room` bytes; never reads more than one
// byte past the room. Only an ordinary file at the name itself is read (see ReadOnlyFile): a
// link is not followed and a pipe never waited on.
FileRead readBounded(const std::filesystem::path& path, std::string& bytes, std::size_t room);

// The section files 1.KVX to 9.KVX of a folder, as far as they are there.
struct SectionFiles {
    static constexpr int kSections = 9;
    std::array<std::optional<std::string>, kSections> bytes;  // nothing: no file at the name
    FileRead problem = FileRead::Read;  // the first file that could not be taken, if any
    std::filesystem::path where;        // that file
    const std::optional<std::string>& section(int n) const {
        return bytes[static_cast<std::size_t>(n - 1)];
    }
};
SectionFiles readSectionFiles(const std::filesystem::path& folder);
