#pragma once
// Decoded tiles kept in memory, least recently used dropped first, never more pixel
// bytes than the bound. Used on the main thread only.
#include "platform/mapkit/TileImage.h"
#include "platform/mapkit/TileKey.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>

namespace mapkit {

class TileMemoryCache {
public:
    explicit TileMemoryCache(std::size_t maxBytes)
        : m_maxBytes(maxBytes)
    {
    }

    // The tile, now the most recently used; nothing when absent.
    std::shared_ptr<TileImage> get(const TileKey& key);
    bool contains(const TileKey& key) const { return m_index.count(key) != 0; }
    void put(const TileKey& key, std::shared_ptr<TileImage> image);
    std::size_t bytes() const { return m_bytes; }
    std::size_t maxBytes() const { return m_maxBytes; }
    std::size_t count() const { return m_index.size(); }

private:
    using Entry = std::pair<TileKey, std::shared_ptr<TileImage>>;
    std::size_t m_maxBytes;
    std::size_t m_bytes = 0;
    std::list<Entry> m_order; // most recent first
    std::map<TileKey, std::list<Entry>::iterator> m_index;
};

} // namespace mapkit
