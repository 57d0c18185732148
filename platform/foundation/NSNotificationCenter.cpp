/*
 * Keeps observers as entries in a vector under one mutex, each with a rising id and its handler in
 * a shared_ptr. A post copies the matching ids and handlers under the lock, then calls each one
 * with the lock released, so handlers may add or remove observers or post again. Before each call
 * it checks that the id is still registered.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include "platform/foundation/Environment.h"

namespace platform {

NSNotificationCenter& NSNotificationCenter::defaultCenter() { return *env().notificationCenter; }

NSNotificationCenter::ObserverId NSNotificationCenter::addObserver(const void* observer, const std::string& name,
                                                                   Handler handler)
{
    std::lock_guard lock(m_mutex);
    ObserverId id = m_nextId++;
    // The shared_ptr keeps a handler alive in a post's copy even after its entry is removed.
    m_entries.push_back(Entry{id, observer, name, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NSNotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard lock(m_mutex);
    // Drops every entry of the observer under all names. An unknown observer changes nothing.
    std::erase_if(m_entries, [observer](const Entry& e) { return e.observer == observer; });
}

void NSNotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void NSNotificationCenter::postNotificationName(const std::string& name, const void* object, nlohmann::json userInfo,
                                                std::any payload)
{
    postNotification(NSNotification{name, object, std::move(userInfo), std::move(payload)});
}

void NSNotificationCenter::postNotification(const NSNotification& note)
{
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(m_mutex);
        // Entries with an empty name get every notification, in registration order. An observer
        // added during a post is not in this copy and misses this notification.
        for (const auto& e : m_entries)
            if (e.name.empty() || e.name == note.name)
                targets.emplace_back(e.id, e.handler);
    }
    for (auto& [id, handler] : targets) {
        {
            // Skip observers removed by an earlier handler of this same post.
            std::lock_guard lock(m_mutex);
            bool still = false;
            // A linear search, once for each handler called.
            for (const auto& e : m_entries)
                if (e.id == id) {
                    still = true;
                    break;
                }
            if (!still)
                continue;
        }
        (*handler)(note);
    }
}

std::size_t NSNotificationCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace platform
