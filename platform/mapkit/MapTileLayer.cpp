/*
 * Paints the tiles a viewport covers from the source's memory cache, nearest the view's centre
 * first. Each tile not yet in memory gets a scaled-up ancestor and any cached children drawn in
 * its place. draw then hands the source every missing or stale key. draw picks the tile level with
 * tileZoom and records it in m_shownZoom, which tileArrived checks before asking the map to
 * redraw. drawTile does all the painting, cropping an ancestor's image to the part that covers the
 * target tile.
 */
#include "platform/mapkit/MapTileLayer.h"

#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace mapkit {

using platform::CGRect;
using platform::CGSize;

MapTileLayer::MapTileLayer(std::weak_ptr<platform::UIView> map, std::shared_ptr<TileSource> source)
    : m_map(std::move(map))
    , m_source(std::move(source))
{
}

MapTileLayer::~MapTileLayer()
{
    // Tells the source to drop this client as the layer goes away.
    if (m_source)
        m_source->forget(this);
}

int MapTileLayer::draw(platform::Canvas& canvas, MAMapPoint topLeft, CGSize size, double zoom)
{
    // The negated comparisons also reject NaN sizes. Checking enabled() first means m_source is
    // not null below.
    if (!enabled() || !std::isfinite(zoom) || !(size.width > 0) || !(size.height > 0))
        return 0;
    const int z = tileZoom(zoom, canvas.scale(), m_source->options().tilePixels);
    m_shownZoom = z;
    // The on-screen size of one level-z tile. At zoom 12.4, scale 2 and 256-pixel tiles, z is 13
    // and a tile spans 256·2^−0.6 ≈ 169 points.
    const double tilePoints = kTileSize * std::pow(2.0, zoom - z);
    const std::int64_t n = std::int64_t(1) << z;
    // Columns are not clamped because they wrap below. Rows are clamped to 0..n−1, since nothing
    // lies north or south of the world.
    const auto firstX = std::int64_t(std::floor(topLeft.x / tilePoints));
    const auto lastX = std::int64_t(std::ceil((topLeft.x + size.width) / tilePoints)) - 1;
    const auto firstY = std::max<std::int64_t>(0, std::int64_t(std::floor(topLeft.y / tilePoints)));
    const auto lastY =
        std::min<std::int64_t>(n - 1, std::int64_t(std::ceil((topLeft.y + size.height) / tilePoints)) - 1);
    // Tile edges on whole device pixels, so neighbours meet without a seam.
    const double scale = canvas.scale() > 0 ? canvas.scale() : 1;
    auto snap = [scale](double v) { return std::round(v * scale) / scale; };

    struct Visible {
        TileKey key;
        CGRect dest;
        double distance;
    };
    std::vector<Visible> visible;
    const double cx = topLeft.x + size.width / 2, cy = topLeft.y + size.height / 2;
    for (auto ty = firstY; ty <= lastY; ++ty)
        for (auto tx = firstX; tx <= lastX && tx - firstX < 64; ++tx) {
            const double left = snap(tx * tilePoints - topLeft.x), right = snap((tx + 1) * tilePoints - topLeft.x);
            const double top = snap(ty * tilePoints - topLeft.y), bottom = snap((ty + 1) * tilePoints - topLeft.y);
            const double dx = (tx + 0.5) * tilePoints - cx, dy = (ty + 0.5) * tilePoints - cy;
            // The world repeats east and west.
            visible.push_back(
                {{z, ((tx % n) + n) % n, ty}, {{left, top}, {right - left, bottom - top}}, dx * dx + dy * dy});
        }
    // Sorted by squared distance from the view's centre, so nearer tiles are drawn first and come
    // first in the missing list too.
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.distance < b.distance; });

    int drawn = 0;
    std::vector<TileKey> missing;
    for (const auto& v : visible) {
        if (auto image = m_source->cached(v.key)) {
            drawTile(canvas, *image, v.key, v.key, v.dest);
            ++drawn;
            // Shown while the server is asked whether it changed.
            if (m_source->isStale(*image))
                missing.push_back(v.key);
            continue;
        }
        missing.push_back(v.key);
        TileKey up = v.key;
        // Climbs at most kStandInLevels levels, and stops at the first cached ancestor.
        for (int level = 0; level < kStandInLevels && up.z > 0; ++level) {
            up = up.parent();
            if (auto image = m_source->cached(up)) {
                drawTile(canvas, *image, up, v.key, v.dest);
                ++drawn;
                break;
            }
        }
        drawn += drawChildren(canvas, v.key, v.dest, snap);
    }
    // shared_from_this requires the layer to be owned by a std::shared_ptr.
    m_source->want(shared_from_this(), missing);
    return drawn;
}

int MapTileLayer::tileZoom(double zoom, double scale, int tilePixels)
{
    const double pixels = tilePixels > 0 ? tilePixels : kTileSize;
    // Goes one level deeper per doubling of device pixels over tile pixels. Scale 2 with 256-pixel
    // tiles gives log2(2) = 1. Scale 2 with 512-pixel tiles gives 0. Scale 1 with 512-pixel tiles
    // gives −1, which is raised to 0.
    const int deeper = std::max(0, int(std::lround(std::log2(kTileSize * (scale > 0 ? scale : 1) / pixels))));
    return std::clamp(int(std::lround(zoom)) + deeper, 0, kMaxTileZoom);
}

// The cached quarters of a missing tile, each in its quarter of `dest`.
int MapTileLayer::drawChildren(platform::Canvas& canvas, const TileKey& key, CGRect dest,
                               const std::function<double(double)>& snap)
{
    if (key.z >= kMaxTileZoom)
        return 0;
    int drawn = 0;
    // The midpoint is snapped so the four quarters meet on a device pixel.
    const double midX = snap(dest.midX()), midY = snap(dest.midY());
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the right column and bit 1 the bottom row. For example, i = 3 is (2x+1,
        // 2y+1).
        const TileKey child{key.z + 1, key.x * 2 + (i & 1), key.y * 2 + (i >> 1)};
        auto image = m_source->cached(child);
        if (!image)
            continue;
        const double left = (i & 1) ? midX : dest.minX(), right = (i & 1) ? dest.maxX() : midX;
        const double top = (i >> 1) ? midY : dest.minY(), bottom = (i >> 1) ? dest.maxY() : midY;
        drawTile(canvas, *image, child, child, {{left, top}, {right - left, bottom - top}});
        ++drawn;
    }
    return drawn;
}

// Draws the part of `key`'s image that covers `shown` (the same tile, or a descendant
// of it) into `dest`.
void MapTileLayer::drawTile(platform::Canvas& canvas, const TileImage& image, const TileKey& key, const TileKey& shown,
                            CGRect dest) const
{
    const int levels = shown.z - key.z;
    // The pixels of the ancestor's image that cover `shown`. With a 256-pixel image two levels up,
    // part is 64. With mask 3 and shown.x = 13, the crop starts at (13 & 3)·64 = 64.
    const double part = double(image.pixels()) / double(std::int64_t(1) << levels);
    const std::int64_t mask = (std::int64_t(1) << levels) - 1;
    const double sx = double(shown.x & mask) * part, sy = double(shown.y & mask) * part;
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    cairo_translate(cr, dest.origin.x, dest.origin.y);
    cairo_scale(cr, dest.size.width / part, dest.size.height / part);
    cairo_set_source_surface(cr, image.surface(), -sx, -sy);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // PAD extends the surface's edge pixels outward, so bilinear filtering at the image border
    // does not fade into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, part, part);
    cairo_fill(cr);
    cairo_restore(cr);
}

void MapTileLayer::tileArrived(const TileKey& key)
{
    // A tile of any other level only goes into the cache.
    if (key.z != m_shownZoom)
        return;
    if (auto map = m_map.lock())
        map->setNeedsDisplay();
}

} // namespace mapkit
