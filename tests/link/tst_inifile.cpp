/*
 * Checks the settings-file reader and writer against the INI layout the program keeps, and the
 * parsers for numbers a person types. Each table test runs its cases in a fresh TempDir, so no
 * case sees another's file, and CAPTURE names the case that fails. What WriteIniValue writes is
 * read back with ReadIniValue, so the two are tested as a pair.
 */
#include "ByteFiles.h"
#include "IniFile.h"
#include "NumberText.h"
#include "TempDir.h"

#include <doctest/doctest.h>

#include <optional>
#include <string>

// A missing file, section or key and an empty value all read as an empty string. Names match
// without regard to case, blanks around section, key and value are dropped, and ';Port' is not
// taken as Port. Only the first '=' splits key from value, and a longer value is cut to 149
// characters.
TEST_CASE("ReadIniValue finds a value the way the settings file has always been read") {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nothing: no file at all
        const char* section;
        const char* key;
        std::string expected;
    };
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
        // Cases with no file content write nothing, so the read goes to a path that does not
        // exist.
        if (c.file)
            REQUIRE(bytefiles::write(path, *c.file));
        CHECK(ReadIniValue(c.section, c.key, path) == c.expected);
    }
}

// The line written takes the key as passed, so 'PORT=7' becomes 'Port=3'. A missing key goes after
// the last line of its section that is not blank, and a missing section goes at the end of the
// file.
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

// WriteIniValue makes no folders and reports nothing; the test only needs it to return and leave
// no file.
TEST_CASE("WriteIniValue into a missing folder fails quietly") {
    TempDir dir;
    const auto path = dir.path() / "no" / "such" / "config.ini";
    WriteIniValue("Settings", "Port", "3", path);
    CHECK_FALSE(std::filesystem::exists(path));
    CHECK(ReadIniValue("Settings", "Port", path).empty());
}

// The folder name comes from a u8 literal with characters beyond ASCII, and writing and reading
// back must both reach the same file.
TEST_CASE("An INI file in a folder with a name beyond ASCII") {
    TempDir dir;
    const auto folder = dir.path() / std::filesystem::path(u8"Mischwerk Gr\u00fcnau \u6e05");
    REQUIRE(std::filesystem::create_directory(folder));
    const auto path = folder / "config.ini";
    WriteIniValue("Settings", "Port", "7", path);
    CHECK(std::filesystem::exists(path));
    CHECK(ReadIniValue("Settings", "Port", path) == "7");
}

// Blanks around the number are allowed, but any other stray character, or a sign or point with no
// digits, gives no value. Fractions go to the nearest whole number and halves to the even one:
// 12.5 gives 12, 13.5 gives 14, -2.5 gives -2.
TEST_CASE("readWholeNumber reads what a person types") {
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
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

// Out of range gives no value, even for a run of digits too long for a 64-bit number.
TEST_CASE("readShortNumber keeps to the 16-bit range") {
    CHECK(readShortNumber("32767") == 32767);
    CHECK(readShortNumber("-32768") == -32768);
    CHECK_FALSE(readShortNumber("32768"));
    CHECK_FALSE(readShortNumber("99999999999999999999999"));
}
