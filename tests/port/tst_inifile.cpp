/*
 * Tests the settings-file helpers, the number readers and the system-folder check. Each file case
 * gets its own TempDir and writes its bytes with bytefiles before calling the code under test, so
 * no case sees another's file. Writes are checked twice: the whole file's bytes, then a
 * ReadIniValue of the same key. Failures are reported through an optional error string of the form
 * "cannot read|write <path>: <reason>", and a refused write must leave the old file's bytes and
 * folder entries as they were.
 */
#include "pc/IniFile.h"
#include "pc/NumberText.h"
#include "pc/Settings.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TEST_CASE("ReadIniValue finds a value the way the settings file has always been read") {
    struct Case {
        const char* name;
        // With no file the case skips the write below, so ReadIniValue reads a missing path and
        // must give an empty string.
        std::optional<std::string> file;  // nothing: no file at all
        const char* section;
        const char* key;
        std::string expected;
    };
    // The last two cases pin the value limit at 149 bytes: 200 'x' come back as the first 149, and
    // exactly 149 'y' come back whole.
    const Case cases[] = {
        {"plain", "[Settings]\nPort=3\n", "Settings", "Port", "3"},
        {"names ignore case", "[SETTINGS]\nport=4\n", "settings", "PORT", "4"},
        {"blanks around value dropped", "[Settings]\nPort=  4  \r\n", "Settings", "Port", "4"},
        {"blanks around key and section", " [ Settings ] \n  Port =5\n", "Settings", "Port", "5"},
        {"no file", std::nullopt, "Settings", "Port", ""},
        {"no section", "[Other]\nPort=3\n", "Settings", "Port", ""},
        {"key in another section only", "[Settings]\nBaud=9600\n[Other]\nPort=3\n", "Settings",
         "Port", ""},
        {"empty value", "[Settings]\nPort=\n", "Settings", "Port", ""},
        {"comment is not a key", "[Settings]\n;Port=7\nPort=2\n", "Settings", "Port", "2"},
        {"value holding '='", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"cut at 149", "[S]\nK=" + std::string(200, 'x') + "\n", "S", "K", std::string(149, 'x')},
        {"exactly 149 kept", "[S]\nK=" + std::string(149, 'y') + "\n", "S", "K",
         std::string(149, 'y')},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        TempDir dir;
        const auto path = dir.path() / "config.ini";
        if (c.file)
            REQUIRE(bytefiles::write(path, *c.file));
        CHECK(ReadIniValue(c.section, c.key, path) == c.expected);
    }
}

// Every case writes Port=3 into [Settings], then compares the whole file, so any changed byte
// elsewhere fails.
TEST_CASE("WriteIniValue changes one value and leaves every other line as it was") {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no file
        std::string after;
    };
    const Case cases[] = {
        {"creates file and section", std::nullopt, "[Settings]\nPort=3\n"},
        {"adds section at end, keeps the rest", "; plant 4\n[Other]\nA=1\n",
         "; plant 4\n[Other]\nA=1\n[Settings]\nPort=3\n"},
        {"replaces value in place, case-blind",
         "[other]\nx=1\n[settings]\n; chosen port\nPORT=7\nBaud=9600\n",
         "[other]\nx=1\n[settings]\n; chosen port\nPort=3\nBaud=9600\n"},
        {"adds key at the end of its section", "[Settings]\nBaud=9600\n\n[Other]\nA=1\n",
         "[Settings]\nBaud=9600\nPort=3\n\n[Other]\nA=1\n"},
        {"keeps CR LF files CR LF", "[Settings]\r\nPort=1\r\n", "[Settings]\r\nPort=3\r\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        TempDir dir;
        const auto path = dir.path() / "config.ini";
        if (c.before)
            REQUIRE(bytefiles::write(path, *c.before));
        WriteIniValue("Settings", "Port", "3", path);
        // On Windows only a newly made file expects CR LF; an existing file keeps the line ends it
        // had.
        std::string expected = c.after;
#ifdef _WIN32
        // A file made on Windows gets Windows line ends; an existing file keeps its own.
        if (!c.before)
            expected = "[Settings]\r\nPort=3\r\n";
#endif
        CHECK(bytefiles::read(path) == expected);
        CHECK(ReadIniValue("Settings", "Port", path) == "3");
    }
}

TEST_CASE("WriteIniValue into a missing folder fails and says why") {
    TempDir dir;
    const auto path = dir.path() / "no" / "such" / "config.ini";
    std::string error;
    CHECK_FALSE(WriteIniValue("Settings", "Port", "3", path, &error));
#ifdef _WIN32
    // rfind at position 0 tests only the prefix, since the system's reason text differs on
    // Windows.
    CHECK(error.rfind("cannot write " + path.string() + ": ", 0) == 0);
#else
    CHECK(error == "cannot write " + path.string() + ": no such file or directory");
#endif
    // The failed write must not create the missing folders or the file.
    CHECK_FALSE(std::filesystem::exists(path));
    CHECK(ReadIniValue("Settings", "Port", path).empty());
}

TEST_CASE("An INI file in a folder with a name beyond ASCII") {
    TempDir dir;
    // The folder name comes from a u8 literal, so it holds letters beyond ASCII on every platform.
    const auto folder = dir.path() / std::filesystem::path(u8"Mischwerk Gr\u00fcnau \u6e05");
    REQUIRE(std::filesystem::create_directory(folder));
    const auto path = folder / "config.ini";
    WriteIniValue("Settings", "Port", "7", path);
    CHECK(std::filesystem::exists(path));
    CHECK(ReadIniValue("Settings", "Port", path) == "7");
}

TEST_CASE("readWholeNumber reads what a person types") {
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    // Halves round to the even neighbour (12.5 to 12, 13.5 to 14, -2.5 to -2), anything above a
    // half rounds away (12.51 to 13), and any stray character, inner blank or lone sign or point
    // gives nothing.
    const Case cases[] = {
        {"12", 12},
        {"  12 ", 12},
        {"-5", -5},
        {"+7", 7},
        {"12.5", 12},
        {"13.5", 14},
        {"12.51", 13},
        {"12.49", 12},
        {"-2.5", -2},
        {".6", 1},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(readWholeNumber(c.text) == c.value);
    }
}

TEST_CASE("readShortNumber keeps to the 16-bit range") {
    CHECK(readShortNumber("32767") == 32767);
    CHECK(readShortNumber("-32768") == -32768);
    CHECK_FALSE(readShortNumber("32768"));
    // A number far past 64 bits is refused, not wrapped into range.
    CHECK_FALSE(readShortNumber("99999999999999999999999"));
}

// A settings file is a few lines. Anything that is not an ordinary file of at most 1 MB is
// refused with the reason, at once: a device that never ends, a FIFO nobody writes to, a
// folder, a file that has grown huge.
TEST_CASE("config.ini that is no small ordinary file is refused, read or written") {
    TempDir dir;
    const auto huge = dir.path() / "huge.ini";
    REQUIRE(bytefiles::write(huge, "[Settings]\nPort=3\n"));
    // resize_file pads with zero bytes, so the file's first 18 bytes stay the original text
    // checked at the end.
    std::filesystem::resize_file(huge, kIniFileLimit + 1);
    const auto atLimit = dir.path() / "limit.ini";
    {
        std::string content = "[Settings]\n";
        // "[Settings]\n" is 11 bytes and "\nPort=4\n" is 8, so the filler of limit minus 19
        // semicolons makes the file exactly kIniFileLimit bytes: the largest file still read.
        content += std::string(kIniFileLimit - content.size() - 8, ';') + "\nPort=4\n";
        REQUIRE(content.size() == kIniFileLimit);
        REQUIRE(bytefiles::write(atLimit, content));
    }
    CHECK(ReadIniValue("Settings", "Port", atLimit) == "4");

    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a file over 1 MB", huge, "larger than 1 MB"},
        {"a folder", dir.path(), "not an ordinary file"},
    };
#ifndef _WIN32
    const auto fifo = dir.path() / "fifo.ini";
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    // /dev/zero never reaches an end, so only a refusal by file type keeps the read from running
    // on.
    cases.push_back({"a device without end", "/dev/zero", "not an ordinary file"});
    // Opening a FIFO with no writer would block; the check expects a refusal by type instead.
    cases.push_back({"a FIFO without a writer", fifo, "not an ordinary file"});
#endif
    // Reading and writing must each refuse with the same reason, only the verb changing.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        std::string error;
        CHECK(ReadIniValue("Settings", "Port", c.file, &error).empty());
        CHECK(error == "cannot read " + c.file.string() + ": " + c.reason);
        CHECK_FALSE(WriteIniValue("Settings", "Port", "5", c.file, &error));
        CHECK(error == "cannot write " + c.file.string() + ": " + c.reason);
    }
    // The refused write left the oversized file at its size and its first bytes.
    CHECK(std::filesystem::file_size(huge) == kIniFileLimit + 1);
    CHECK(bytefiles::read(huge).substr(0, 18) == "[Settings]\nPort=3\n");
}

#ifndef _WIN32
TEST_CASE("A write replaces config.ini whole, or leaves it as it was") {
    TempDir dir;
    const auto path = dir.path() / "config.ini";
    // The 200-byte comment line makes the file larger than the 100-byte size limit used below, so
    // a full new copy cannot be written.
    const std::string before = "; plant 4\n[Settings]\nPort=1\n" + std::string(200, ';') + "\n";
    REQUIRE(bytefiles::write(path, before));
    // Lists the folder's entries by name, to show no temporary file was left beside config.ini.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    };

    SUBCASE("its permissions stay and no temporary file is left") {
        // A write that replaces the file must carry these permissions over to the new file.
        std::filesystem::permissions(path, std::filesystem::perms(0640));
        REQUIRE(WriteIniValue("Settings", "Port", "7", path));
        CHECK(ReadIniValue("Settings", "Port", path) == "7");
        CHECK(std::filesystem::status(path).permissions() == std::filesystem::perms(0640));
        CHECK(entries() == std::vector<std::string>{"config.ini"});
    }
    SUBCASE("a disk that fills up leaves the old file whole") {
        // A file-size limit stands in for the full disk: the new file cannot be written past
        // 100 bytes.
        struct sigaction ignore {
        }, old{};
        // SIGXFSZ is ignored so that writing past the size limit fails with an error instead of
        // ending the test process.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old);
        rlimit limit{}, saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        limit = saved;
        // Only the soft limit drops; the saved limits are put back below.
        limit.rlim_cur = 100;
        REQUIRE(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        std::string error;
        // Limit and signal handler are restored before any check, so a failed check cannot leave
        // them in force for later tests.
        const bool written = WriteIniValue("Settings", "Port", "7", path, &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &old, nullptr);
        CHECK_FALSE(written);
        CHECK(error == "cannot write " + path.string() + ": file too large");
        // The old file is still whole, byte for byte.
        CHECK(bytefiles::read(path) == before);
        CHECK(entries() == std::vector<std::string>{"config.ini"});
    }
    SUBCASE("a symbolic link stays a link to the file it names") {
        const auto real = dir.path() / "real.ini";
        std::filesystem::rename(path, real);
        // The link's target is relative, so it resolves to real.ini in the same folder; after the
        // write the path must still be a link and the value must land in real.ini.
        std::filesystem::create_symlink("real.ini", path);
        REQUIRE(WriteIniValue("Settings", "Port", "8", path));
        CHECK(std::filesystem::is_symlink(path));
        CHECK(ReadIniValue("Settings", "Port", real) == "8");
    }
    SUBCASE("a folder that cannot be written says so") {
        // Root ignores permission bits, so the refusal below could not happen.
        if (::geteuid() == 0)
            return;  // root writes anywhere
        // Without write permission on the folder no new entry can be made in it; the write must
        // then fail and leave config.ini unchanged.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
        std::string error;
        CHECK_FALSE(WriteIniValue("Settings", "Port", "7", path, &error));
        // Permissions are restored before the checks so TempDir can still remove the folder.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        CHECK(error == "cannot write " + path.string() + ": permission denied");
        CHECK(bytefiles::read(path) == before);
    }
    SUBCASE("a file that cannot be read says so") {
        if (::geteuid() == 0)
            return;  // root reads anything
        // Write-only permission: the file exists but cannot be opened for reading.
        std::filesystem::permissions(path, std::filesystem::perms(0200));
        std::string error;
        CHECK(ReadIniValue("Settings", "Port", path, &error).empty());
        CHECK(error == "cannot read " + path.string() + ": permission denied");
    }
}

TEST_CASE("config.ini never goes beside a program installed in a system folder") {
    struct Case {
        const char* folder;
        bool system;
    };
    // "/usr/local/bin/../bin" must count as a system folder after its ".." is resolved, while
    // "/usrlocal/bin" shows folders are compared by whole name, not by text prefix.
    const Case cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/bin", true},
        {"/usr/sbin", true},
        {"/sbin", true},
        {"/usr/lib/korvane", true},
        {"/usr/local/bin/../bin", true},
        {"/opt/korvane", false},
        {"/home/plant/korvane", false},
        {"/", false},
        {"build/bin", false},
        {"/usrlocal/bin", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.folder);
        CHECK(isSystemProgramFolder(c.folder) == c.system);
    }
    // A link into a system folder is that folder.
    TempDir dir;
    // A link to /usr/bin counts as /usr/bin itself, while the temporary folder holding the link
    // does not.
    std::filesystem::create_directory_symlink("/usr/bin", dir.path() / "tools");
    CHECK(isSystemProgramFolder(dir.path() / "tools"));
    CHECK_FALSE(isSystemProgramFolder(dir.path()));
}
#endif
