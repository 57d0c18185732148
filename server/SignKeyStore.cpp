#include "server/SignKeyStore.h"

#include "server/ServerCodec.h"

namespace server {

SignKeyStore::SignKeyStore(double lifetimeSeconds, Now now)
    : m_lifetime(lifetimeSeconds)
    , m_now(std::move(now))
{
}

std::string SignKeyStore::issue(const std::string& m2)
{
    std::string key = ServerCodec::randomHex(16);
    double now = m_now();
    std::lock_guard lock(m_mutex);
    if (now - m_lastSweep > m_lifetime) {
        dropExpiredLocked(now);
        m_lastSweep = now;
    }
    m_keys[m2] = Entry{key, now};
    return key;
}

std::optional<std::string> SignKeyStore::current(const std::string& m2)
{
    double now = m_now();
    std::lock_guard lock(m_mutex);
    auto it = m_keys.find(m2);
    if (it == m_keys.end())
        return std::nullopt;
    if (now - it->second.issuedAt >= m_lifetime) {
        m_keys.erase(it);
        return std::nullopt;
    }
    return it->second.key;
}

std::size_t SignKeyStore::size()
{
    std::lock_guard lock(m_mutex);
    return m_keys.size();
}

void SignKeyStore::dropExpiredLocked(double now)
{
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (now - it->second.issuedAt >= m_lifetime)
            it = m_keys.erase(it);
        else
            ++it;
    }
}

} // namespace server
