#include "platform/foundation/PerEnvironment.h"

#include "platform/foundation/Environment.h"

#include <atomic>

namespace platform {

std::size_t EnvironmentInstances::nextIndex()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

EnvironmentInstances::SlotBase& EnvironmentInstances::slotAt(std::size_t index, MakeSlot makeSlot)
{
    std::lock_guard lock(m_mutex);
    if (m_slots.size() <= index)
        m_slots.resize(index + 1);
    if (!m_slots[index])
        m_slots[index] = makeSlot();
    // The slot lives on the heap and never moves, so the reference outlives the lock.
    return *m_slots[index];
}

EnvironmentInstances& currentInstances() { return env().instances; }

} // namespace platform
