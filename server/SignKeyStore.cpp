#include "server/SignKeyStore.h"

#include "server/ServerCodec.h"

#include <algorithm>

namespace server {

SignKeyStore::SignKeyStore(Store& store, Options options, Now now)
    : m_store(store)
    , m_options(options)
    , m_now(std::move(now))
{
}

double SignKeyStore::acceptedFor() const
{
    // A very short lifetime (tests, demonstrations) keeps at least half of itself.
    return m_options.lifetime - std::min(m_options.clockSkew, m_options.lifetime / 2);
}

std::string SignKeyStore::issue(const std::string& m2)
{
    std::string key = ServerCodec::randomHex(16);
    m_store.putKey(m2, key, m_now());
    {
        std::lock_guard lock(m_keptMutex);
        m_kept.erase(m2);
    }
    // Counting the table on every issue would cost more than the issue; trimming every
    // so often lets it pass the cap by at most a sixty-fourth per instance.
    const std::size_t every = std::max<std::size_t>(1, m_options.cap / 64);
    if (m_issuedSinceTrim.fetch_add(1) + 1 >= every) {
        m_issuedSinceTrim = 0;
        m_store.trimKeys(m_options.cap);
        forgetKept();
    }
    return key;
}

void SignKeyStore::forgetKept()
{
    std::lock_guard lock(m_keptMutex);
    m_kept.clear();
}

std::optional<std::string> SignKeyStore::current(const std::string& m2, Read read)
{
    const double now = m_now();
    std::optional<StoredKey> stored;
    if (read == Read::Kept && m_options.cacheFor > 0) {
        std::lock_guard lock(m_keptMutex);
        auto it = m_kept.find(m2);
        if (it != m_kept.end() && now - it->second.readAt >= 0 && now - it->second.readAt < m_options.cacheFor)
            stored = it->second.stored;
    }
    if (!stored) {
        stored = m_store.findKey(m2);
        if (!stored)
            return std::nullopt;
        if (m_options.cacheFor > 0) {
            // Bounded by starting over: devices in a row are few next to the cap.
            constexpr std::size_t kKeptAtMost = 1 << 16;
            std::lock_guard lock(m_keptMutex);
            if (m_kept.size() >= kKeptAtMost)
                m_kept.clear();
            m_kept[m2] = Kept{*stored, now};
        }
    }
    // A key stamped ahead of this clock (by the skew) counts from its stamp all the same.
    if (now - stored->issuedAt >= acceptedFor())
        return std::nullopt;
    return stored->key;
}

std::size_t SignKeyStore::sweep()
{
    forgetKept();
    return m_store.removeKeysIssuedBefore(m_now() - m_options.lifetime);
}

std::size_t SignKeyStore::size() { return static_cast<std::size_t>(m_store.keyCount()); }

} // namespace server
