/*
 * Decides where config.ini lives, and reads and writes the [Settings] values through ReadIniValue
 * and WriteIniValue. defaultConfigPath tries an environment override, then the program's own
 * folder when it is no system folder and can be written, then a folder of the user's. The readers
 * fall back to defaults or empty results when a stored value is missing or unusable. The two
 * remember functions read before they write, so an unchanged value costs no write.
 */
#include "pc/Settings.h"

#include "pc/IniFile.h"
#include "pc/Utf8Text.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string valueOr(const fs::path& file, const char* key, const char* fallback) {
    const std::string v = ReadIniValue("Settings", key, file);
    // A key that is present but empty also gives the fallback.
    return v.empty() ? fallback : v;
}

#ifdef _WIN32
// The folder's access rights decide, and only trying shows them: a probe file that the
// system deletes again as soon as it is closed.
bool canWrite(const fs::path& path, bool isFolder) {
    if (!isFolder) {
        const HANDLE h =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(h);
        return true;
    }
    const fs::path probe = path / L"korvane-write-probe.tmp";
    // CREATE_NEW fails when anything already has the probe's name, and the folder then counts as
    // not writable.
    const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

// %APPDATA%\Korvane: the roaming profile, which follows a technician from one PC of the
// domain to the next.
fs::path userConfigFolder() {
    // An empty variable counts as absent; with neither variable set the result is an empty path.
    const wchar_t* roaming = ::_wgetenv(L"APPDATA");
    if (roaming && *roaming)
        return fs::path(roaming) / L"Korvane";
    const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
    return profile && *profile ? fs::path(profile) / L"AppData" / L"Roaming" / L"Korvane"
                               : fs::path();
}
#else
bool canWrite(const fs::path& path, bool) {
    return ::access(path.c_str(), W_OK) == 0;
}

fs::path userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the folder under HOME is used.
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "korvane";
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) / ".config" / "korvane" : fs::path();
}
#endif

}  // namespace

fs::path programFolder() {
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A full buffer means the name was cut, so the buffer doubles and the call repeats; 0
        // means the call failed.
        if (n < buffer.size())
            return fs::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // Any error, a system without /proc say, gives an empty path.
    return ec ? fs::path() : program.parent_path();
#endif
}

fs::path defaultConfigPath() {
#ifdef _WIN32
    if (const wchar_t* env = ::_wgetenv(L"KORVANE_CONFIG"); env && *env)
        return fs::path(env);
#else
    if (const char* env = std::getenv("KORVANE_CONFIG"); env && *env)
        return fs::path(env);
#endif

    std::error_code ec;
    if (const fs::path folder = programFolder();
        !folder.empty() && !isSystemProgramFolder(folder)) {
        const fs::path beside = folder / "config.ini";
        // An existing config.ini decides by its own rights; otherwise the folder must let a new
        // file be made in it.
        const bool writable =
            fs::exists(beside, ec) ? canWrite(beside, false) : canWrite(folder, true);
        if (writable)
            return beside;
    }

    const fs::path userFolder = userConfigFolder();
    // A failure to create the folder is ignored; with an empty user folder the result is the bare
    // name config.ini.
    fs::create_directories(userFolder, ec);
    return userFolder / "config.ini";
}

bool isSystemProgramFolder(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    return false;
#else
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    // When resolving fails, only the text of the path is normalised.
    if (ec)
        real = folder.lexically_normal();
    if (!real.is_absolute())
        return false;
    // The first name below the root: "usr" of /usr/local/bin.
    auto part = real.begin();
    // The first element is the root: "/" alone has nothing after it and is no system folder, while
    // /usr/local/bin gives "usr" and /opt/korvane gives "opt".
    if (part == real.end() || ++part == real.end())
        return false;
    const std::string top = part->string();
    return top == "usr" || top == "bin" || top == "sbin" || top == "lib" || top == "lib32" ||
           top == "lib64" || top == "libx32" || top == "libexec";
#endif
}

std::string fullModeAccessCode(const fs::path& configPath) {
    return valueOr(configPath, "FullModeCode", "58062");
}

std::string recipeModeAccessCode(const fs::path& configPath) {
    return valueOr(configPath, "RecipeModeCode", "730985");
}

int historyKeep(const fs::path& configPath) {
    const std::string text = ReadIniValue("Settings", "HistoryKeep", configPath);
    // Six digits at most keep stoi within int range (999999); "-1", " 5" or "5x" all give 0, which
    // keeps all.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

namespace {

constexpr const char* kBackupFolderKey = "BackupFolder";
constexpr const char* kRestoreUnfinishedKey = "RestoreUnfinished";

// The value that stands for `folder` in config.ini, or empty when it would not come back whole.
std::string backupFolderValue(const fs::path& folder) {
    const std::string text = utf8FromPath(folder);
    // The text must come back unchanged through pathFromUtf8 and stay under the limit
    // rememberedBackupFolder refuses at, so what is written reads back as the same folder.
    if (!folder.is_absolute() || text.size() >= kIniValueLimit ||
        text.find_first_of("\r\n") != std::string::npos || text != utf8FromPath(pathFromUtf8(text)))
        return {};
    // Blanks around a value are dropped when it is read.
    if (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' || text.back() == '\t')
        return {};
    return text;
}

}  // namespace

fs::path rememberedBackupFolder(const fs::path& configPath) {
    const std::string text = ReadIniValue("Settings", kBackupFolderKey, configPath);
    // A value of the limit's length may have been cut on reading.
    if (text.empty() || text.size() >= kIniValueLimit)
        return {};
    const fs::path folder = pathFromUtf8(text);
    if (!folder.is_absolute())
        return {};
    return folder;
}

bool restoreUnfinished(const fs::path& configPath) {
    // Only the exact text "1" counts; an empty or any other value means no unfinished restore.
    return ReadIniValue("Settings", kRestoreUnfinishedKey, configPath) == "1";
}

void rememberRestoreUnfinished(const fs::path& configPath, bool unfinished) {
    if (restoreUnfinished(configPath) == unfinished)
        return;
    // Clearing writes an empty value rather than removing the key, and restoreUnfinished reads
    // that as false.
    WriteIniValue("Settings", kRestoreUnfinishedKey, unfinished ? "1" : "", configPath);
}

void rememberBackupFolder(const fs::path& configPath, const fs::path& folder) {
    const std::string value = backupFolderValue(folder);
    // An empty value from backupFolderValue clears the key; when the key already holds the value,
    // empty included, nothing is written.
    if (ReadIniValue("Settings", kBackupFolderKey, configPath) == value)
        return;
    WriteIniValue("Settings", kBackupFolderKey, value, configPath);
}
