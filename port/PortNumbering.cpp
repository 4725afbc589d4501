/*
 * Keeps port numbers stable for devices that come and go. update first clears every present flag.
 * Then, for each listed name, it reuses the slot portOf finds or fills the first empty one,
 * marking it present and taking its current description.
 */
#include "port/PortNumbering.h"

#include <algorithm>

PortNumbering::PortNumbering(int count) : m_slots(static_cast<std::size_t>(std::max(count, 0))) {}

int PortNumbering::portOf(const std::string& device) const {
    // Without this, an empty name would match the first free slot, whose device is empty.
    if (device.empty())
        return 0;
    const auto it = std::find_if(m_slots.begin(), m_slots.end(),
                                 [&](const Slot& slot) { return slot.device == device; });
    return it == m_slots.end() ? 0 : static_cast<int>(it - m_slots.begin()) + 1;
}

void PortNumbering::update(const std::vector<Listed>& listed) {
    for (Slot& slot : m_slots)
        slot.present = false;
    for (const Listed& entry : listed) {
        if (entry.device.empty())
            continue;
        Slot* slot = nullptr;
        // A name listed twice finds its own slot on its second appearance, so it keeps a single
        // number.
        if (const int port = portOf(entry.device))
            slot = &m_slots[static_cast<std::size_t>(port - 1)];
        else {
            const auto free = std::find_if(m_slots.begin(), m_slots.end(),
                                           [](const Slot& s) { return s.device.empty(); });
            if (free == m_slots.end())
                continue;  // every number is taken
            slot = &*free;
            slot->device = entry.device;
        }
        slot->present = true;
        // The adapter behind a name can change while it is away; show what is there now.
        slot->description = entry.description;
    }
}
