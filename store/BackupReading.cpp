/*
 * Reads a backup folder's numbered section files into memory under one shared size limit.
 * readBounded reads a single file in 64 KiB chunks and stops one byte past its room.
 * readSectionFiles calls it for each section with the room earlier sections left, and it stops at
 * the first problem, naming where it happened.
 */
#include "store/BackupReading.h"

#include "pc/PlainFile.h"
#include "report/Texts.h"
#include "store/FileNames.h"

#include <algorithm>
#include <vector>

FileRead readBounded(const std::filesystem::path& path, std::string& bytes, std::size_t room) {
    bytes.clear();
    ReadOnlyFile file;
    switch (file.open(path)) {
        case ReadOnlyFile::Open::Opened:
            break;
        case ReadOnlyFile::Open::NotPlain:
            return FileRead::NotPlain;
        case ReadOnlyFile::Open::Missing:
        case ReadOnlyFile::Open::Failed:
            return FileRead::Unopened;
    }
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        // One byte past the room is enough to know the file is too large.
        const std::size_t want = std::min(chunk.size(), room + 1 - bytes.size());
        const long long got = file.read(chunk.data(), want);
        if (got < 0) {
            // Each failure empties bytes, so callers never see part of a file.
            bytes.clear();
            return FileRead::Unreadable;
        }
        if (got == 0)
            return FileRead::Read;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        if (bytes.size() > room) {
            bytes.clear();
            return FileRead::TooLarge;
        }
    }
}

SectionFiles readSectionFiles(const std::filesystem::path& folder) {
    SectionFiles files;
    std::size_t room = texts::kMaxBackupBytes;
    for (int n = 1; n <= SectionFiles::kSections; ++n) {
        const auto path = sectionFilePath(folder, n);
        // Nothing at the name, or a folder, is a missing section; a link or a pipe there is
        // refused and named, never followed.
        const PlainKind kind = plainKind(path);
        if (kind == PlainKind::Missing || kind == PlainKind::Folder ||
            (kind == PlainKind::File && !isOrdinaryFile(path)))
            continue;
        if (kind == PlainKind::Other) {
            files.problem = FileRead::NotPlain;
            files.where = path;
            return files;
        }
        std::string bytes;
        const FileRead read = readBounded(path, bytes, room);
        if (read != FileRead::Read) {
            files.problem = read;
            // The limit covers all sections together, so too large names the folder, not the file
            // that crossed it.
            files.where = read == FileRead::TooLarge ? folder : path;
            return files;
        }
        room -= bytes.size();
        files.bytes[static_cast<std::size_t>(n - 1)] = std::move(bytes);
    }
    return files;
}
