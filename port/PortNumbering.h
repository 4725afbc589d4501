#pragma once

#include <string>
#include <vector>

// Numbers 1 to `count` for serial devices that come and go during a run, so that nothing
// renumbers under the user: a device keeps the number it was first given for as long as the
// numbering lives, whether or not it is still there; a device seen for the first time takes
// the lowest number nobody has had, in the order the system lists it; one that has gone keeps
// its number and shows as absent, and takes it up again when it comes back under the same
// name. The first update is the start-up list, which therefore numbers the devices in the
// order given. When every number is taken, a newcomer gets none.
// Plain data, no I/O: the caller reads the system's list and hands it over.
class PortNumbering {
public:
    struct Listed {
        std::string device;       // the path that opens it ("/dev/ttyUSB0")
        std::string description;  // what the system calls the adapter; may be empty
    };
    struct Slot {
        std::string device;  // empty: the number has no device
        std::string description;
        bool present = false;  // in the latest list
    };

    explicit PortNumbering(int count);

    // Takes the system's current list (in its own order; names listed twice count once).
    void update(const std::vector<Listed>& listed);

    // Slot n-1 for port n; always `count` slots.
    const std::vector<Slot>& slots() const { return m_slots; }
    // The port number of `device`, or 0 when it has none.
    int portOf(const std::string& device) const;

private:
    std::vector<Slot> m_slots;
};
