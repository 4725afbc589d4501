#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A file this program writes, on the system's own handle, so that every failure keeps the
// system's own words for it ("No space left on device") and a temporary file is made the
// only safe way: new, under a name nothing else holds, never through a link.
// Thread: the one that owns the object. Every call goes to the file system directly; a
// write returns once the system has the bytes (it does not wait for the disk).
class OwnFile {
public:
    enum class Mode {
        // A new file: fails when anything at all stands at the name (a file, a link, a pipe),
        // so a link planted there is never followed and a pipe never waited on.
        CreateNew,
        // A file this run made and closed, opened again for appending: fails unless an
        // ordinary file stands at the name itself (a link put in its place is not followed).
        AppendExisting,
        // A file the user chose, appended to and made when missing (a link to it is fine).
        Append,
    };

    OwnFile() = default;
    ~OwnFile() { close(); }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    bool open(const std::filesystem::path& path, Mode mode);
    // All of `bytes`, or false (then error() says why).
    bool write(std::string_view bytes);
    // False when the system reports that the last bytes could not be written.
    bool close();
    bool isOpen() const;
    // The system's text of the last failure, empty when none.
    const std::string& error() const { return m_error; }

private:
    void fail();
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    std::string m_error;
};

// The system's text of the error that the last failed call left (errno; GetLastError on
// Windows), for messages that name a failure.
std::string lastSystemError();
