/*
 * Decides whether bulk tile fetching is allowed, lists the tiles covering a box from zoom kMinZoom
 * up to kMaxZoom, and fetches the missing ones into the shared TileSource's disk cache. fetch
 * calls allowed, then walks tilesOf's keys in order, coarse levels first. Each key is read from
 * disk or requested synchronously, and only a 200 answer that decodes is stored. The loop runs on
 * the calling thread and checks `stop` before each tile.
 */
#include "platform/mapkit/TilePrefetch.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/mapkit/MapProjection.h"
#include "platform/mapkit/TileImage.h"
#include "platform/mapkit/TileSource.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

namespace {

// Column and row of the tile holding a coordinate at zoom z.
std::pair<std::int64_t, std::int64_t> tileAt(double lat, double lng, int z)
{
    // The latitude is clamped to ±85.05112878 and the column and row to [0, 2^z − 1], so a box
    // past the edges still gives tiles inside the grid.
    const auto p = pointForCoordinate({std::clamp(lat, -85.05112878, 85.05112878), lng}, z);
    const std::int64_t last = (std::int64_t(1) << z) - 1;
    return {std::clamp<std::int64_t>(std::int64_t(std::floor(p.x / kTileSize)), 0, last),
            std::clamp<std::int64_t>(std::int64_t(std::floor(p.y / kTileSize)), 0, last)};
}

} // namespace

bool TilePrefetch::allowed()
{
    const auto& config = platform::env().config;
    // With no tile URL there is nothing to fetch. The user's flag allows any source; otherwise the
    // URL must start with the web host's /tiles/ prefix.
    if (config.tileURL.empty())
        return false;
    if (config.tilePrefetch)
        return true;
    // The service's own tiles, as `--tiles` serves them on the web host.
    const std::string own = "http://" + config.webHost + "/tiles/";
    return config.tileURL.compare(0, own.size(), own) == 0;
}

std::vector<TileKey> TilePrefetch::tilesOf(double south, double west, double north, double east)
{
    std::vector<TileKey> keys;
    // A NaN or inverted latitude range, or a non-finite longitude, gives no tiles.
    if (!(south <= north) || !std::isfinite(west) || !std::isfinite(east))
        return keys;
    for (int z = kMinZoom; z <= kMaxZoom; ++z) {
        auto [x0, y0] = tileAt(north, west, z);
        auto [x1, y1] = tileAt(south, east, z);
        const std::int64_t columns = (1 << z);
        // When the box crosses the 180th meridian, x1 < x0 and the span wraps. For example, at z =
        // 12 (4096 columns), x0 = 4090 and x1 = 5 give width 4096 − 4090 + 5 + 1 = 12; the modulo
        // below yields columns 4090–4095 and then 0–5.
        const std::int64_t width = x1 >= x0 ? x1 - x0 + 1 : columns - x0 + x1 + 1;
        // keys.size() never exceeds kMaxTiles, so the subtraction cannot wrap. A finer level
        // covers at least as many tiles, so stopping here keeps the coarse overview whole.
        if (std::size_t(width) * std::size_t(y1 - y0 + 1) > kMaxTiles - keys.size())
            break; // this level and the finer ones do not fit
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t i = 0; i < width; ++i)
                keys.push_back({z, (x0 + i) % columns, y});
    }
    return keys;
}

std::size_t TilePrefetch::fetch(double south, double west, double north, double east, const std::atomic<bool>* stop)
{
    if (!allowed())
        return 0;
    auto source = TileSource::shared();
    const auto& options = source->options();
    const std::string tag = TileDiskCache::sourceTag(options.urlTemplate);
    auto& disk = source->disk();
    std::size_t present = 0;
    for (const auto& key : tilesOf(south, west, north, east)) {
        if (stop && *stop)
            break;
        // A tile already on disk counts as present whatever its age; it is not fetched again.
        if (disk.get(tag, key)) {
            ++present;
            continue;
        }
        platform::HttpRequest request;
        request.url = tileURL(options.urlTemplate, key);
        request.headers = {{"User-Agent", options.userAgent}, {"Accept", "image/png"}};
        request.timeoutSeconds = options.timeoutSeconds;
        request.maxResponseBytes = options.maxBodyBytes;
        auto response = platform::sendSynchronousRequest(request);
        if (response.error || response.status == 0 || response.status >= 500)
            break; // the source is gone: the rest would fail alike
        // A 4xx answer or an undecodable body is skipped without being stored or counted.
        if (response.status != 200 || !TileImage::decode(response.body))
            continue;
        disk.put(tag, key, response.body);
        ++present;
    }
    return present;
}

} // namespace mapkit
