/*
 * Checks PortNumbering, which gives devices port numbers that stay fixed for the whole run while
 * update is fed new device listings. Each case starts from kPortCount empty slots and applies a
 * start-up listing, then later ones. The tests read the result through slots(), whose position i
 * is port i+1, and through portOf, where 0 means no number. The last test shows the per-slot
 * description following the newest listing, and how portDetail builds the text shown beside a port
 * on each platform.
 */
#include "port/PortNumbering.h"
#include "port/Ports.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

using Listing = std::vector<std::string>;

// Wraps plain names as listings with an empty description, the form update takes.
std::vector<PortNumbering::Listed> listed(const Listing& devices) {
    std::vector<PortNumbering::Listed> out;
    for (const std::string& device : devices)
        out.push_back({device, {}});
    return out;
}

// The numbered slots as "1:a 2:b(gone) 3:c": numbers without a device are left out.
std::string shown(const PortNumbering& numbering) {
    std::string out;
    int port = 0;
    // Counts positions from 1, so the numbers in the string are port numbers; a slot with no
    // device must also not be present.
    for (const PortNumbering::Slot& slot : numbering.slots()) {
        ++port;
        if (slot.device.empty()) {
            CHECK_FALSE(slot.present);
            continue;
        }
        if (!out.empty())
            out += ' ';
        // A slot whose device is absent from the latest look still prints, marked gone, for
        // example "2:b(gone)".
        out += std::to_string(port) + ':' + slot.device + (slot.present ? "" : "(gone)");
    }
    return out;
}

}  // namespace

TEST_CASE("Ports keep their numbers while devices come and go") {
    struct Case {
        const char* name;
        // The first listing numbers the devices in its order; each later one keeps existing
        // numbers and hands out free ones.
        std::vector<Listing> looks;  // the start-up list, then each later look
        const char* expected;        // after the last look
    };
    const Case cases[] = {
        {"start-up list numbered in its order", {{"a", "b", "c"}}, "1:a 2:b 3:c"},
        {"nothing at start-up", {{}}, ""},
        {"unchanged list keeps everything", {{"a", "b"}, {"a", "b"}}, "1:a 2:b"},
        {"plugged in later takes the next free number",
         {{"a", "b"}, {"a", "b", "c"}},
         "1:a 2:b 3:c"},
        {"first device plugged in after an empty start", {{}, {"x"}}, "1:x"},
        {"a newcomer sorting first moves nobody",
         {{"ttyUSB0"}, {"ttyACM0", "ttyUSB0"}},
         "1:ttyUSB0 2:ttyACM0"},
        {"gone keeps its number and shows absent",
         {{"a", "b", "c"}, {"a", "c"}},
         "1:a 2:b(gone) 3:c"},
        {"a newcomer does not take a gone device's number",
         {{"a", "b", "c"}, {"a", "c"}, {"a", "c", "d"}},
         "1:a 2:b(gone) 3:c 4:d"},
        {"back under the same name, back at its number",
         {{"a", "b"}, {"a"}, {"b", "a"}},
         "1:a 2:b"},
        {"everything gone", {{"a", "b"}, {}}, "1:a(gone) 2:b(gone)"},
        {"two newcomers at once, in the system's order", {{"m"}, {"z", "m", "b"}}, "1:m 2:z 3:b"},
        {"a name listed twice counts once", {{"a", "a", "b"}}, "1:a 2:b"},
        {"empty names are no devices", {{"", "a"}, {"a", ""}}, "1:a"},
        {"an adapter moved to another socket is a new device",
         {{"ttyUSB0", "ttyUSB1"}, {"ttyUSB1"}, {"ttyUSB1", "ttyUSB2"}},
         "1:ttyUSB0(gone) 2:ttyUSB1 3:ttyUSB2"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A fresh numbering for each case, so no number carries over between cases.
        PortNumbering numbering(kPortCount);
        for (const Listing& look : c.looks)
            numbering.update(listed(look));
        CHECK(shown(numbering) == c.expected);
        // Whatever the looks were, the slot count stays kPortCount.
        CHECK(numbering.slots().size() == std::size_t{kPortCount});
    }
}

TEST_CASE("When every number is taken a newcomer gets none until the run ends") {
    Listing ten;
    for (int i = 0; i < kPortCount; ++i)
        ten.push_back("d" + std::to_string(i));
    PortNumbering numbering(kPortCount);
    // d0 to d9 take numbers 1 to 10, leaving none free.
    numbering.update(listed(ten));

    // One of the ten goes and a new one comes: the gone one keeps its number.
    Listing later(ten.begin() + 1, ten.end());
    later.push_back("new");
    // d0 goes and "new" comes: d0 keeps number 1 as absent, and "new" gets 0, meaning no number.
    numbering.update(listed(later));
    CHECK(numbering.portOf("new") == 0);
    CHECK(numbering.portOf("d0") == 1);
    CHECK_FALSE(numbering.slots()[0].present);
    // Slots are indexed from zero, so port n is slots()[n-1]; ports 2 to 10 are all still present.
    for (int port = 2; port <= kPortCount; ++port)
        CHECK(numbering.slots()[static_cast<std::size_t>(port - 1)].present);
}

TEST_CASE("A number shows what the system says of the adapter behind it now") {
    PortNumbering numbering(kPortCount);
    // /dev/ttyUSB0 takes slot 0 with its adapter's name, and /dev/ttyS0 takes slot 1 with none.
    numbering.update({{"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyS0", ""}});
    CHECK(numbering.slots()[0].description == "FT232R USB UART");
    CHECK(numbering.slots()[1].description.empty());

    // Another adapter under the same name: same number, its own description.
    numbering.update({{"/dev/ttyS0", ""}});
    // ttyUSB0 vanished and came back with another description: it keeps number 1 and its slot now
    // carries the new text.
    numbering.update({{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "CP2102 USB to UART Bridge"}});
    CHECK(numbering.portOf("/dev/ttyUSB0") == 1);
    CHECK(numbering.slots()[0].description == "CP2102 USB to UART Bridge");

#ifndef _WIN32
    // What the menu puts beside "Com 1".
    const PortSlot slot{"/dev/ttyUSB0", "CP2102 USB to UART Bridge", true};
    // Off Windows the detail is the path, two spaces and the description; with no description it
    // is just the path, and an empty slot gives nothing.
    CHECK(portDetail(slot) == "/dev/ttyUSB0  CP2102 USB to UART Bridge");
    CHECK(portDetail(PortSlot{"/dev/ttyS0", "", true}) == "/dev/ttyS0");
    CHECK(portDetail(PortSlot{}).empty());
#else
    // On Windows COMn names the port; the adapter's name as Windows gives it goes beside it.
    CHECK(portDetail(PortSlot{"COM3", "USB Serial Port", true}) == "USB Serial Port");
    // On Windows only the description is shown, so a port without one has an empty detail.
    CHECK(portDetail(PortSlot{"COM4", "", true}).empty());
#endif
}
