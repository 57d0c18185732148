#pragma once
// The tiles under one map view: which tiles a viewport shows, drawing those in memory,
// a lower zoom's tile scaled up where the sharper one is still on its way, asking the
// tile source for the missing ones, and the attribution in the corner. A tile that
// arrives for the zoom level on screen asks the map for a redraw; one for a zoom level
// no longer shown, or for a map that has gone, only goes into the cache.
#include "platform/mapkit/MapProjection.h"
#include "platform/mapkit/TileSource.h"
#include "platform/uikit/UIKitTypes.h"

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
    void drawAttribution(platform::Canvas& canvas, platform::CGSize size, const std::string& text) const;
    void tileArrived(const TileKey& key) override;

    int shownZoom() const { return m_shownZoom; }
    const std::shared_ptr<TileSource>& source() const { return m_source; }

private:
    void drawTile(platform::Canvas& canvas, const TileImage& image, const TileKey& key, const TileKey& shown,
                  platform::CGRect dest) const;

    std::weak_ptr<platform::UIView> m_map;
    std::shared_ptr<TileSource> m_source;
    int m_shownZoom = -1;
};

} // namespace mapkit
