#pragma once
// The default notification centre: observers register for a name; a post is
// delivered synchronously on the posting thread, as on the platform. A handler that
// touches views hops to the main thread itself.
#include <nlohmann/json.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct NSNotification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity only
    nlohmann::json userInfo;
    std::any payload; // typed extras for in-process receivers
};

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;
    using ObserverId = std::uint64_t;

    static NSNotificationCenter& defaultCenter();

    // `observer` is only a key for removal; `name` empty means every notification.
    ObserverId addObserver(const void* observer, const std::string& name, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    void postNotificationName(const std::string& name, const void* object = nullptr, nlohmann::json userInfo = nullptr,
                              std::any payload = {});
    void postNotification(const NSNotification& note);
    std::size_t observerCount() const;

private:
    struct Entry {
        ObserverId id;
        const void* observer;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    ObserverId m_nextId = 1;
};

} // namespace platform
