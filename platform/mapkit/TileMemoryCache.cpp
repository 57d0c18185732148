/*
 * Holds decoded tiles in memory by key. m_order is most recently used first, m_index points into
 * it, and m_bytes is kept within m_maxBytes by dropping from the back.
 */
#include "platform/mapkit/TileMemoryCache.h"

namespace mapkit {

std::shared_ptr<TileImage> TileMemoryCache::get(const TileKey& key)
{
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    // A hit moves the tile to the front without invalidating iterators held in m_index.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->second;
}

void TileMemoryCache::put(const TileKey& key, std::shared_ptr<TileImage> image)
{
    // Refusing an image larger than the bound means the loop below stops before it reaches the new
    // image at the front.
    if (!image || image->bytes() > m_maxBytes)
        return;
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it->second->second->bytes();
        m_order.erase(it->second);
        m_index.erase(it);
    }
    m_bytes += image->bytes();
    m_order.emplace_front(key, std::move(image));
    m_index[key] = m_order.begin();
    while (m_bytes > m_maxBytes) {
        auto& last = m_order.back();
        m_bytes -= last.second->bytes();
        m_index.erase(last.first);
        m_order.pop_back();
    }
}

} // namespace mapkit
