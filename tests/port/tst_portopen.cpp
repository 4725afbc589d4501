// Why a port did not open, and what the user is told: the system's error mapped to its kind,
// the kind to the text the window and korvane show, and real refusals from SerialLink::open
// and SetComPort (a device held by another program, a device this user may not open).
#include "port/PortChoice.h"
#include "port/PortTexts.h"
#include "port/SerialLink.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#endif

TEST_CASE("A system error is told apart by what the user can do about it") {
    struct Case {
        int error;
        PortOpenFailure expected;
    };
#ifdef _WIN32
    const Case cases[] = {
        {ERROR_SUCCESS, PortOpenFailure::None},
        {ERROR_FILE_NOT_FOUND, PortOpenFailure::NoDevice},
        {ERROR_PATH_NOT_FOUND, PortOpenFailure::NoDevice},
        // Windows refuses a COM port held by another program with "access denied".
        {ERROR_ACCESS_DENIED, PortOpenFailure::InUse},
        {ERROR_SHARING_VIOLATION, PortOpenFailure::InUse},
        {ERROR_GEN_FAILURE, PortOpenFailure::Other},
    };
#else
    const Case cases[] = {
        {0, PortOpenFailure::None},
        {ENOENT, PortOpenFailure::NoDevice},
        {ENXIO, PortOpenFailure::NoDevice},
        {ENODEV, PortOpenFailure::NoDevice},
        {EACCES, PortOpenFailure::PermissionDenied},
        {EPERM, PortOpenFailure::PermissionDenied},
        {EBUSY, PortOpenFailure::InUse},
        {EIO, PortOpenFailure::Other},
        {ENOTTY, PortOpenFailure::Other},
    };
#endif
    for (const Case& c : cases) {
        CAPTURE(c.error);
        CHECK(openFailureOf(c.error) == c.expected);
    }
}

TEST_CASE("The text for a port that does not open") {
    struct Case {
        const char* name;
        PortOpenFailure failure;
        const char* expected;
    };
    const Case cases[] = {
        {"Com 3", PortOpenFailure::InUse, "Com 3 is in use by another program"},
#ifdef __linux__
        {"Com 3", PortOpenFailure::PermissionDenied,
         "Com 3 could not be opened - permission denied (add your user to the 'dialout' group, "
         "then log in again)"},
        {"/dev/ttyUSB0", PortOpenFailure::PermissionDenied,
         "/dev/ttyUSB0 could not be opened - permission denied (add your user to the 'dialout' "
         "group, then log in again)"},
#endif
        {"Com 10", PortOpenFailure::NoDevice, "Com 10 could not be opened"},
        {"Com 1", PortOpenFailure::Other, "Com 1 could not be opened"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        CHECK(portOpenFailedText(c.name, c.failure) == c.expected);
    }
    CHECK(comName(7) == "Com 7");
#ifdef __linux__
    // Through the seam the window and korvane use: the kind of EACCES, to the window's text.
    CHECK(portOpenFailedText(comName(2), openFailureOf(EACCES)) ==
          "Com 2 could not be opened - permission denied (add your user to the 'dialout' "
          "group, then log in again)");
#endif
}

#ifndef _WIN32
namespace {

// The far end of a pseudo-terminal, standing in for a serial adapter.
class Pty {
public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            if (const char* name = ::ptsname(m_master))
                m_device = name;
        }
    }
    ~Pty() {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& device() const { return m_device; }

private:
    int m_master = -1;
    std::string m_device;
};

// Runs `body` in a child process as a user without rights to `devices`: as root (where every
// open succeeds), the child drops to 'nobody', whom the devices' mode 0600 keeps out;
// otherwise the devices' mode is 0000, which keeps out their owner too. Returns the child's
// exit status, or -1 when no such child could be made (the caller skips).
template <class Body>
int runWithoutRights(const std::vector<std::string>& devices, Body body) {
    const bool root = ::geteuid() == 0;
    for (const std::string& device : devices)
        ::chmod(device.c_str(), root ? 0600 : 0000);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const std::string& device : devices)
        ::chmod(device.c_str(), 0620);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST_CASE("A device held by another program is refused as in use") {
    Pty pty;
    REQUIRE_FALSE(pty.device().empty());
    SerialLink holder;
    REQUIRE(holder.open(pty.device()));

    SerialLink second;
    std::string error;
    PortOpenFailure failure = PortOpenFailure::None;
    CHECK_FALSE(second.open(pty.device(), &error, &failure));
    CHECK(failure == PortOpenFailure::InUse);
    CHECK_FALSE(error.empty());

    // Free again once the holder lets go; the kind is reset by a good open.
    holder.close();
    CHECK(second.open(pty.device(), &error, &failure));
    CHECK(failure == PortOpenFailure::None);
}

TEST_CASE("A missing device and no device at all are told as such") {
    SerialLink link;
    PortOpenFailure failure = PortOpenFailure::None;
    CHECK_FALSE(link.open("/nonexistent/tty", nullptr, &failure));
    CHECK(failure == PortOpenFailure::NoDevice);
    failure = PortOpenFailure::None;
    CHECK_FALSE(link.open(std::string(), nullptr, &failure));
    CHECK(failure == PortOpenFailure::NoDevice);
}

TEST_CASE("A device this user may not open is refused for permission") {
    Pty pty;
    REQUIRE_FALSE(pty.device().empty());
    const int status = runWithoutRights({pty.device()}, [&] {
        SerialLink link;
        PortOpenFailure failure = PortOpenFailure::None;
        if (link.open(pty.device(), nullptr, &failure))
            return 1;
        return failure == PortOpenFailure::PermissionDenied ? 0 : 2;
    });
    if (status < 0) {
        MESSAGE("skipped: no child without rights could be made here");
        return;
    }
    CHECK(status == 0);
}

TEST_CASE("With no port this user may open, start-up names the first one refused") {
    Pty a;
    Pty b;
    REQUIRE_FALSE(a.device().empty());
    REQUIRE_FALSE(b.device().empty());
    TempDir dir;
    // The child writes the settings file as another user.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto config = dir.path() / "config.ini";
    // Port 1 has no device at all, ports 3 and 4 are the two the user may not open.
    const std::string ports =
        ":" + (dir.path() / "missing").string() + ":" + a.device() + ":" + b.device();
    ::setenv("KORVANE_PORTS", ports.c_str(), 1);
    const int status = runWithoutRights({a.device(), b.device()}, [&] {
        SerialLink com1;
        PortState state;
        const SetComPortResult result = SetComPort(com1, state, config);
        if (!result.noPortFound || state.PortCount != 0)
            return 100;
        if (state.refusals[1] != PortOpenFailure::NoDevice ||
            state.refusals[2] != PortOpenFailure::NoDevice ||
            state.refusals[4] != PortOpenFailure::PermissionDenied)
            return 101;
        return result.deniedPort;
    });
    ::unsetenv("KORVANE_PORTS");
    if (status < 0) {
        MESSAGE("skipped: no child without rights could be made here");
        return;
    }
    CHECK(status == 3);
}

TEST_CASE("The chosen port's refusal reaches the caller of SetComPort and the menu choice") {
    Pty a;
    Pty b;
    REQUIRE_FALSE(a.device().empty());
    REQUIRE_FALSE(b.device().empty());
    TempDir dir;
    const auto config = dir.path() / "config.ini";
    const std::string ports = a.device() + ":" + b.device();
    ::setenv("KORVANE_PORTS", ports.c_str(), 1);

    SerialLink com1;
    PortState state;
    const SetComPortResult result = SetComPort(com1, state, config);
    CHECK(result.opened);
    CHECK(result.openFailure == PortOpenFailure::None);
    CHECK(result.deniedPort == 0);
    CHECK(state.ComPort == 1);

    // Another program takes port 2 after start-up; choosing it says so.
    SerialLink other;
    REQUIRE(other.open(b.device()));
    PortOpenFailure failure = PortOpenFailure::None;
    CHECK_FALSE(choosePort(com1, state, 1, config, nullptr, &failure));
    CHECK(failure == PortOpenFailure::InUse);
    CHECK(portOpenFailedText(comName(state.ComPort), failure) ==
          "Com 2 is in use by another program");
    ::unsetenv("KORVANE_PORTS");
}
#endif
