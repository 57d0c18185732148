#pragma once
// Map tiles of an area fetched into the disk cache ahead of use, so that a downloaded
// area also has its map without a connection: zoom levels 12 to 17, at most 5,000 tiles,
// the lower levels first (an area too large for all of them gets its overview). Only a
// tile source that allows bulk fetching is asked: the service's own tiles (its /tiles/
// on the web host) or one the user vouched for with --tile-prefetch; never a public tile
// server, whose usage policy forbids it (OpenStreetMap's does). Blocks: call it off the
// main thread.
#include "platform/mapkit/TileKey.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace mapkit {

class TilePrefetch {
public:
    static constexpr int kMinZoom = 12;
    static constexpr int kMaxZoom = 17;
    static constexpr std::size_t kMaxTiles = 5000;

    // Whether the environment's tile source may be fetched in bulk.
    static bool allowed();
    // The tiles covering the box (west > east crosses the 180th meridian), by zoom level.
    static std::vector<TileKey> tilesOf(double south, double west, double north, double east);
    // Fetches the box's tiles that are not on disk yet; answers how many are there now.
    // Nothing when bulk fetching is not allowed. `stop` ends it early.
    static std::size_t fetch(double south, double west, double north, double east,
                             const std::atomic<bool>* stop = nullptr);
};

} // namespace mapkit
