#pragma once
// The tiles under one map view: which tiles a viewport shows, drawing those in memory,
// and asking the tile source for the missing and stale ones. Where a tile is still on
// its way, a lower zoom's tile stands in scaled up and, over it, the four tiles of the
// level below that are already cached (as when zooming out). Tiles are drawn at their
// own size: on a screen with more pixels per point than the tiles have per 256 points,
// from one level deeper. A tile that arrives for the zoom level on screen asks the map
// for a redraw; one for a zoom level no longer shown, or for a map that has gone, only
// goes into the cache.
#include "platform/mapkit/MapProjection.h"
#include "platform/mapkit/TileSource.h"
#include "platform/uikit/UIKitTypes.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Canvas;
class UIView;
} // namespace platform

namespace mapkit {

class MapTileLayer final : public TileClient, public std::enable_shared_from_this<MapTileLayer> {
public:
    static constexpr int kMaxTileZoom = 19;
    // How many zoom levels up a stand-in tile may come from.
    static constexpr int kStandInLevels = 6;

    MapTileLayer(std::weak_ptr<platform::UIView> map, std::shared_ptr<TileSource> source);
    ~MapTileLayer() override;

    bool enabled() const { return m_source && m_source->enabled(); }
    // Draws the tiles of the map at `zoom` whose point `topLeft` is at the view's
    // origin, over a ground drawn before; asks for the missing ones. Answers how many
    // tiles were drawn (stand-ins included).
    int draw(platform::Canvas& canvas, MAMapPoint topLeft, platform::CGSize size, double zoom);
    // The tile level drawn at a view zoom on a canvas of `scale` pixels per point, for
    // tiles of `tilePixels` pixels across.
    static int tileZoom(double zoom, double scale, int tilePixels);
    void tileArrived(const TileKey& key) override;

    int shownZoom() const { return m_shownZoom; }
    const std::shared_ptr<TileSource>& source() const { return m_source; }

private:
    void drawTile(platform::Canvas& canvas, const TileImage& image, const TileKey& key, const TileKey& shown,
                  platform::CGRect dest) const;
    int drawChildren(platform::Canvas& canvas, const TileKey& key, platform::CGRect dest,
                     const std::function<double(double)>& snap);

    std::weak_ptr<platform::UIView> m_map;
    std::shared_ptr<TileSource> m_source;
    int m_shownZoom = -1;
};

} // namespace mapkit
