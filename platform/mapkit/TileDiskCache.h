#pragma once
// Tile files under one folder, ROOT/SOURCE/Z/X/Y.png, never more bytes in all than
// the bound: the files read or written longest ago go first (at start, the oldest
// written). Beside each tile (and counted with it), Y.meta keeps how long it is fresh and what the server
// named its version (entity tag, last modification), for revalidating it once stale.
// Safe from any thread; the folder is scanned on first use, not when made.
// A cache: a write that fails is simply not kept.
#include "platform/foundation/Bytes.h"
#include "platform/mapkit/TileKey.h"

#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mapkit {

// How long a stored tile is fresh, and how the server named its version.
struct TileFreshness {
    double expires = 0; // seconds since the epoch; 0: stale (unknown)
    std::string etag;
    std::string lastModified;
};

class TileDiskCache {
public:
    using Freshness = TileFreshness;

    TileDiskCache(std::filesystem::path root, std::size_t maxBytes)
        : m_root(std::move(root))
        , m_maxBytes(maxBytes)
    {
    }

    // `source` names the tile source (a short folder-safe tag).
    // The tile's bytes, and into `freshness` what was stored with it.
    std::optional<Bytes> get(const std::string& source, const TileKey& key, Freshness* freshness = nullptr);
    void put(const std::string& source, const TileKey& key, const Bytes& bytes, const Freshness& freshness = {});
    // A tile the server confirmed unchanged: fresh for longer.
    void renew(const std::string& source, const TileKey& key, const Freshness& freshness);
    void remove(const std::string& source, const TileKey& key);
    std::size_t bytes();
    std::size_t maxBytes() const { return m_maxBytes; }
    const std::filesystem::path& root() const { return m_root; }

    // $XDG_CACHE_HOME/lingdu-wifi/tiles, or ~/.cache/lingdu-wifi/tiles.
    static std::filesystem::path defaultRoot();
    // A folder-safe tag for a URL template.
    static std::string sourceTag(const std::string& urlTemplate);

private:
    struct Entry {
        std::size_t size;
        std::list<std::string>::iterator order;
    };
    std::string pathOf(const std::string& source, const TileKey& key) const;
    static std::string metaPathOf(const std::string& tilePath);
    // Answers the bytes written (0 when it could not be).
    static std::size_t writeMeta(const std::string& tilePath, const Freshness& freshness);
    void scanOnce();
    void forget(const std::string& path);
    void touch(const std::string& path);

    std::filesystem::path m_root;
    std::size_t m_maxBytes;
    std::mutex m_mutex;
    bool m_scanned = false;
    std::size_t m_bytes = 0;
    std::list<std::string> m_order; // least recently used first
    std::map<std::string, Entry> m_entries;
};

} // namespace mapkit
