/*
 * Keeps one shared object per environment and key in a process-wide map guarded by g_mutex.
 */
#include "platform/wifi/PerEnvironment.h"

#include "platform/foundation/Environment.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_mutex;
std::map<std::pair<const Environment*, std::string>, std::shared_ptr<void>>& objects()
{
    // Never destroyed, so calls made during static teardown still find a live map.
    static auto* all = new std::map<std::pair<const Environment*, std::string>, std::shared_ptr<void>>();
    return *all;
}
} // namespace

std::shared_ptr<void> perEnvironment(const std::string& key, const std::function<std::shared_ptr<void>()>& make)
{
    const Environment* e = &env();
    {
        std::lock_guard lock(g_mutex);
        auto it = objects().find({e, key});
        if (it != objects().end())
            return it->second;
    }
    // Made outside the lock: making one may need another (the component needs the centre).
    auto made = make();
    std::lock_guard lock(g_mutex);
    // If another thread stored one meanwhile, emplace keeps that one and this call's object is
    // discarded.
    auto [it, inserted] = objects().emplace(std::make_pair(e, key), made);
    return it->second;
}

void clearPerEnvironment()
{
    const Environment* e = &env();
    std::map<std::pair<const Environment*, std::string>, std::shared_ptr<void>> dropped;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = objects().begin(); it != objects().end();) {
            if (it->first.first == e) {
                // Moved out, so the objects are destroyed when dropped goes out of scope, after
                // g_mutex is released.
                dropped.insert(objects().extract(it++));
            } else {
                ++it;
            }
        }
    }
}

} // namespace platform
