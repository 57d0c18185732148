#include "platform/mapkit/MapTileLayer.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/UIView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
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
    if (m_source)
        m_source->forget(this);
}

int MapTileLayer::draw(platform::Canvas& canvas, MAMapPoint topLeft, CGSize size, double zoom)
{
    if (!enabled() || !std::isfinite(zoom) || !(size.width > 0) || !(size.height > 0))
        return 0;
    const int z = std::clamp(int(std::lround(zoom)), 0, kMaxTileZoom);
    m_shownZoom = z;
    const double tilePoints = kTileSize * std::pow(2.0, zoom - z);
    const std::int64_t n = std::int64_t(1) << z;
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
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.distance < b.distance; });

    int drawn = 0;
    std::vector<TileKey> missing;
    for (const auto& v : visible) {
        if (auto image = m_source->cached(v.key)) {
            drawTile(canvas, *image, v.key, v.key, v.dest);
            ++drawn;
            continue;
        }
        missing.push_back(v.key);
        TileKey up = v.key;
        for (int level = 0; level < kStandInLevels && up.z > 0; ++level) {
            up = up.parent();
            if (auto image = m_source->cached(up)) {
                drawTile(canvas, *image, up, v.key, v.dest);
                ++drawn;
                break;
            }
        }
    }
    m_source->want(shared_from_this(), missing);
    return drawn;
}

// Draws the part of `key`'s image that covers `shown` (the same tile, or a descendant
// of it) into `dest`.
void MapTileLayer::drawTile(platform::Canvas& canvas, const TileImage& image, const TileKey& key, const TileKey& shown,
                            CGRect dest) const
{
    const int levels = shown.z - key.z;
    const double part = double(image.pixels()) / double(std::int64_t(1) << levels);
    const std::int64_t mask = (std::int64_t(1) << levels) - 1;
    const double sx = double(shown.x & mask) * part, sy = double(shown.y & mask) * part;
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    cairo_translate(cr, dest.origin.x, dest.origin.y);
    cairo_scale(cr, dest.size.width / part, dest.size.height / part);
    cairo_set_source_surface(cr, image.surface(), -sx, -sy);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, part, part);
    cairo_fill(cr);
    cairo_restore(cr);
}

void MapTileLayer::drawAttribution(platform::Canvas& canvas, CGSize size, const std::string& text) const
{
    if (!enabled() || text.empty())
        return;
    platform::TextStyle style{platform::Font::systemFontOfSize(9)};
    style.numberOfLines = 1;
    auto measured = platform::TextLayout::measure(text, style, {size.width, 20});
    const double w = std::min(size.width, measured.width + 8), h = measured.height + 2;
    const CGRect box{{size.width - w, size.height - h}, {w, h}};
    canvas.fillRect(box, platform::Color::colorWithWhite(1, 0.7));
    canvas.drawText(text, style, box.insetBy(4, 1), platform::Color::colorWithWhite(0.2));
}

void MapTileLayer::tileArrived(const TileKey& key)
{
    if (key.z != m_shownZoom)
        return;
    if (auto map = m_map.lock())
        map->setNeedsDisplay();
}

} // namespace mapkit
