/*
 * Keeps one process-wide settings record for the analytics SDK, and a single mutex guards every
 * read and write of it. state() returns a copy taken under the lock, and resetForTests restores
 * the defaults.
 */
#include "platform/vendor/MobClick.h"

namespace vendor {
namespace {
std::mutex g_mutex;
MobClick::State g_state;
} // namespace

void MobClick::startWithAppkey(const std::string& appkey, int reportPolicy, const std::string& channelId)
{
    std::lock_guard lock(g_mutex);
    g_state.appKey = appkey;
    g_state.reportPolicy = reportPolicy;
    g_state.channelId = channelId;
    // started becomes true only here, and only resetForTests clears it.
    g_state.started = true;
}

void MobClick::setAppVersion(const std::string& appVersion)
{
    std::lock_guard lock(g_mutex);
    g_state.appVersion = appVersion;
}

void MobClick::setEncryptEnabled(bool value)
{
    std::lock_guard lock(g_mutex);
    g_state.encryptEnabled = value;
}

MobClick::State MobClick::state()
{
    std::lock_guard lock(g_mutex);
    return g_state;
}

void MobClick::resetForTests()
{
    std::lock_guard lock(g_mutex);
    g_state = State{};
}

} // namespace vendor
