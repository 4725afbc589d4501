/*
 * Tests how the CLI picks and names a serial device. openFailureMessage turns a chosen device and
 * a failure kind into the user's message: the port number ("Com 2") when the choice carries one,
 * or the path when it does not, with the system's reason added for the plain failures.
 * chooseDevice resolves the options through the KORVANE_PORTS list and, with no option given,
 * through the config file named by KORVANE_CONFIG. The tests that set these variables unset them
 * at the end, so later tests start without them.
 */
#include "cli/PortOpening.h"
#include "tests/support/TempDir.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST_CASE("korvane says why the chosen device did not open, in the window's words") {
    struct Case {
        const char* name;
        DeviceChoice choice;
        PortOpenFailure failure;
        const char* expected;
    };
    // Port 0 marks a device given by its path, so the messages for byPath name /dev/ttyUSB1 and
    // not a Com number.
    const DeviceChoice port2{"/dev/ttyUSB1", 2, {}};
    const DeviceChoice byPath{"/dev/ttyUSB1", 0, {}};
    const Case cases[] = {
        {"port in use", port2, PortOpenFailure::InUse, "Com 2 is in use by another program"},
        {"device in use", byPath, PortOpenFailure::InUse,
         "/dev/ttyUSB1 is in use by another program"},
#ifdef __linux__
        {"port without permission", port2, PortOpenFailure::PermissionDenied,
         "Com 2 could not be opened - permission denied (add your user to the 'dialout' group, "
         "then log in again)"},
        {"device without permission", byPath, PortOpenFailure::PermissionDenied,
         "/dev/ttyUSB1 could not be opened - permission denied (add your user to the 'dialout' "
         "group, then log in again)"},
#endif
        // Nothing the user can act on beyond the device and the system's reason.
        {"missing device", port2, PortOpenFailure::NoDevice,
         "cannot open /dev/ttyUSB1: No such file or directory"},
        {"other failure", byPath, PortOpenFailure::Other,
         "cannot open /dev/ttyUSB1: No such file or directory"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The third argument is the system's reason. For NoDevice and Other it follows the path,
        // and the port number is not used: port2 with NoDevice still gives "cannot open
        // /dev/ttyUSB1: …".
        CHECK(openFailureMessage(c.choice, c.failure, "No such file or directory") == c.expected);
    }
}

#ifndef _WIN32
TEST_CASE("The chosen device remembers the number it was chosen by") {
    ::setenv("KORVANE_PORTS", "/dev/a:/dev/b", 1);
    CliOptions byNumber;
    byNumber.port = 2;
    const DeviceChoice numbered = chooseDevice(byNumber);
    CHECK(numbered.device == "/dev/b");
    CHECK(numbered.port == 2);
    CHECK(numbered.error.empty());

    CliOptions byPath;
    byPath.device = "/dev/b";
    const DeviceChoice given = chooseDevice(byPath);
    CHECK(given.device == "/dev/b");
    // A device given by path keeps port 0, even though /dev/b is also entry 2 of KORVANE_PORTS.
    CHECK(given.port == 0);
    ::unsetenv("KORVANE_PORTS");
}
#endif

#ifndef _WIN32
TEST_CASE("Without --port or --device, a network port in config.ini comes before Port") {
    struct Case {
        const char* name;
        const char* config;
        const char* device;
    };
    // Port=2 falls back to "/dev/b" from KORVANE_PORTS whenever NetworkPort is empty, has more
    // after a comma, or names a serial path.
    const Case cases[] = {
        {"a network port", "[Settings]\nPort=2\nNetworkPort=rfc2217://[fd00::5]:4001\n",
         "rfc2217://[fd00::5]:4001"},
        {"none", "[Settings]\nPort=2\nNetworkPort=\n", "/dev/b"},
        // What is no network port address is never connected to: Port holds.
        {"an address with more in it", "[Settings]\nPort=2\nNetworkPort=tcp://h:1,local\n",
         "/dev/b"},
        {"a serial device", "[Settings]\nPort=2\nNetworkPort=/dev/a\n", "/dev/b"},
    };
    ::setenv("KORVANE_PORTS", "/dev/a:/dev/b", 1);
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // Each case gets its own folder and config.ini, so no case reads another's file.
        TempDir dir;
        const auto config = dir.path() / "config.ini";
        std::ofstream(config) << c.config;
        ::setenv("KORVANE_CONFIG", config.c_str(), 1);
        // CliOptions{} gives neither --port nor --device, so the choice comes from the config
        // file.
        const DeviceChoice chosen = chooseDevice(CliOptions{});
        CHECK(chosen.device == c.device);
        CHECK(chosen.error.empty());
    }
    ::unsetenv("KORVANE_CONFIG");
    ::unsetenv("KORVANE_PORTS");
}
#endif
