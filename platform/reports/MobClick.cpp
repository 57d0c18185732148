/*
 * Keeps the analytics start-up settings in one State per environment, and each setter overwrites
 * its fields under that environment's mutex; nothing here reads or acts on them.
 */
#include "platform/reports/MobClick.h"

#include "platform/foundation/PerEnvironment.h"

namespace reports {
namespace {
// What the component was given, once per environment.
struct Given {
    std::mutex mutex;
    MobClick::State state;
};
Given& given() { return *platform::PerEnvironment<Given>::get(); }
} // namespace

void MobClick::startWithAppkey(const std::string& appkey, int reportPolicy, const std::string& channelId)
{
    auto& g = given();
    std::lock_guard lock(g.mutex);
    g.state.appKey = appkey;
    g.state.reportPolicy = reportPolicy;
    g.state.channelId = channelId;
    g.state.started = true;
}

void MobClick::setAppVersion(const std::string& appVersion)
{
    auto& g = given();
    std::lock_guard lock(g.mutex);
    g.state.appVersion = appVersion;
}

void MobClick::setEncryptEnabled(bool value)
{
    auto& g = given();
    std::lock_guard lock(g.mutex);
    g.state.encryptEnabled = value;
}

MobClick::State MobClick::state()
{
    auto& g = given();
    std::lock_guard lock(g.mutex);
    // Returns a copy taken under the lock, so the caller sees one consistent set of values even
    // while another thread is setting them.
    return g.state;
}

} // namespace reports
