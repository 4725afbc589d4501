/*
 * Reads a backup folder's section files into memory under one byte budget that the whole set
 * shares: readSectionFiles hands each ordinary file to readBounded with what the earlier sections
 * left, and it stops at the first failure.
 */
#include "BackupReading.h"

#include "FileNames.h"
#include "Texts.h"

#include <algorithm>
#include <fstream>

FileRead readBounded(const std::filesystem::path& path, std::string& bytes, std::size_t room) {
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return FileRead::Unopened;
    char chunk[64 * 1024];
    for (;;) {
        // One byte past the room is enough to know the file is too large.
        const std::size_t want = std::min(sizeof chunk, room + 1 - bytes.size());
        in.read(chunk, static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        bytes.append(chunk, got);
        // Example: with room 10 and a 15-byte file, want is 11 and 11 bytes arrive; 11 > 10 gives
        // TooLarge. A 10-byte file gives 10 < 11 and returns Read.
        if (bytes.size() > room) {
            bytes.clear();
            return FileRead::TooLarge;
        }
        if (in.bad())
            return FileRead::Unreadable;
        if (got < want)
            return FileRead::Read;
    }
}

SectionFiles readSectionFiles(const std::filesystem::path& folder) {
    SectionFiles files;
    std::size_t room = texts::kMaxBackupBytes;
    for (int n = 1; n <= SectionFiles::kSections; ++n) {
        const auto path = sectionFilePath(folder, n);
        if (!isOrdinaryFile(path))
            continue;
        std::string bytes;
        const FileRead read = readBounded(path, bytes, room);
        if (read != FileRead::Read) {
            files.problem = read;
            // TooLarge names the folder, since the budget is for the set and not for one file.
            files.where = read == FileRead::TooLarge ? folder : path;
            return files;
        }
        room -= bytes.size();
        files.bytes[static_cast<std::size_t>(n - 1)] = std::move(bytes);
    }
    return files;
}
