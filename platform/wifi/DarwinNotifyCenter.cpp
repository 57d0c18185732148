#include "platform/wifi/DarwinNotifyCenter.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/wifi/WiFiBackend.h"

namespace platform {

std::shared_ptr<DarwinNotifyCenter> DarwinNotifyCenter::center()
{
    return PerEnvironment<DarwinNotifyCenter>::get([] {
        auto c = std::make_shared<DarwinNotifyCenter>(env().mainLoop);
        if (auto wifi = env().wifi) {
            std::weak_ptr<DarwinNotifyCenter> weak = c;
            wifi->addListener([weak](WiFiEvent event) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (event == WiFiEvent::PowerChanged)
                    self->postNotification(powerStateDidChange);
                else if (event == WiFiEvent::LinkChanged)
                    self->postNotification(linkDidChange);
            });
        }
        return c;
    });
}

DarwinNotifyCenter::DarwinNotifyCenter(std::shared_ptr<MainLoop> loop)
    : m_loop(std::move(loop))
{
}

void DarwinNotifyCenter::addObserver(const void* observer, const std::string& name, Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(Entry{observer, name, std::make_shared<Callback>(std::move(callback))});
}

void DarwinNotifyCenter::removeObserver(const void* observer, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

void DarwinNotifyCenter::removeEveryObserver(const void* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer; });
}

std::size_t DarwinNotifyCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void DarwinNotifyCenter::postNotification(const std::string& name)
{
    std::weak_ptr<DarwinNotifyCenter> weak = weak_from_this();
    m_loop->post([weak, name] {
        if (auto self = weak.lock())
            self->deliver(name);
    });
}

void DarwinNotifyCenter::deliver(const std::string& name)
{
    std::vector<std::shared_ptr<Callback>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_entries)
            if (e.name == name)
                callbacks.push_back(e.callback);
    }
    for (auto& cb : callbacks)
        (*cb)(name);
}

std::shared_ptr<DarwinNotifyCenter> CFNotificationCenterGetDarwinNotifyCenter() { return DarwinNotifyCenter::center(); }

void CFNotificationCenterAddObserver(const std::shared_ptr<DarwinNotifyCenter>& center, const void* observer,
                                     CFNotificationCallback callback, const std::string& name, const void*,
                                     CFNotificationSuspensionBehavior)
{
    if (center)
        center->addObserver(observer, name, std::move(callback));
}

void CFNotificationCenterRemoveObserver(const std::shared_ptr<DarwinNotifyCenter>& center, const void* observer,
                                        const std::string& name, const void*)
{
    if (center)
        center->removeObserver(observer, name);
}

} // namespace platform
