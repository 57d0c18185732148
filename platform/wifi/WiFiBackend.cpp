/*
 * Keeps event listeners in a map under increasing ids and delivers each event to a snapshot of
 * that map taken under the lock, so listeners can be added or removed while an event is being
 * delivered.
 */
#include "platform/wifi/WiFiBackend.h"

#include <memory>

namespace platform {

WiFiBackend::ListenerId WiFiBackend::addListener(Listener listener)
{
    std::lock_guard lock(m_listenerMutex);
    ListenerId id = m_nextListener++;
    m_listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void WiFiBackend::removeListener(ListenerId id)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.erase(id);
}

void WiFiBackend::emit(WiFiEvent event)
{
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(m_listenerMutex);
        for (auto& [id, l] : m_listeners)
            listeners.push_back(l);
    }
    // Listeners run outside the lock, so one that adds or removes listeners does not deadlock; one
    // removed meanwhile may still get this event because its shared pointer is held in the
    // snapshot.
    for (auto& l : listeners)
        (*l)(event);
}

} // namespace platform
