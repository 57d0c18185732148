#pragma once
// The system-wide notification centre of the platform: names only, no payload.
// Observers are called on the main loop, as the platform delivers to the main run
// loop. The WiFi backend's power and link changes arrive here as
// "com.apple.wifi.powerstatedidchange" and "com.apple.wifi.linkdidchange".
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class MainLoop;

class DarwinNotifyCenter : public std::enable_shared_from_this<DarwinNotifyCenter> {
public:
    using Callback = std::function<void(const std::string& name)>;

    static constexpr const char* powerStateDidChange = "com.apple.wifi.powerstatedidchange";
    static constexpr const char* linkDidChange = "com.apple.wifi.linkdidchange";

    // The current environment's centre, listening to its WiFi backend.
    static std::shared_ptr<DarwinNotifyCenter> center();
    explicit DarwinNotifyCenter(std::shared_ptr<MainLoop> loop);

    void addObserver(const void* observer, const std::string& name, Callback callback);
    void removeObserver(const void* observer, const std::string& name);
    void removeEveryObserver(const void* observer);
    // Delivers to the observers of `name` registered when the main loop gets to it.
    void postNotification(const std::string& name);
    std::size_t observerCount() const;

private:
    struct Entry {
        const void* observer;
        std::string name;
        std::shared_ptr<Callback> callback;
    };
    void deliver(const std::string& name);

    std::shared_ptr<MainLoop> m_loop;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The platform's function names, for code written against them.
using CFNotificationCallback = DarwinNotifyCenter::Callback;
enum CFNotificationSuspensionBehavior {
    CFNotificationSuspensionBehaviorDrop = 1,
    CFNotificationSuspensionBehaviorCoalesce = 2,
    CFNotificationSuspensionBehaviorHold = 3,
    CFNotificationSuspensionBehaviorDeliverImmediately = 4
};
std::shared_ptr<DarwinNotifyCenter> CFNotificationCenterGetDarwinNotifyCenter();
void CFNotificationCenterAddObserver(const std::shared_ptr<DarwinNotifyCenter>& center, const void* observer,
                                     CFNotificationCallback callback, const std::string& name, const void* object,
                                     CFNotificationSuspensionBehavior behavior);
void CFNotificationCenterRemoveObserver(const std::shared_ptr<DarwinNotifyCenter>& center, const void* observer,
                                        const std::string& name, const void* object);

} // namespace platform
