// The map's own controls: the zoom buttons above the locate button's corner, and the
// tiles' attribution above everything else in the opposite corner.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapAttributionView.h"
#include "platform/mapkit/TileSource.h"
#include "platform/uikit/UIImage.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

namespace {
constexpr double kButtonSize = 40, kButtonGap = 8, kMargin = 10;
// The lowest zoom button's bottom edge sits this far above the map's bottom, clear of the
// locate button a map screen puts in the corner and of the scale bar beside it.
constexpr double kButtonsBottom = 60 + kButtonGap;
} // namespace

void MAMapView::makeControls()
{
    if (m_zoomInButton)
        return;
    auto self = std::static_pointer_cast<MAMapView>(weak_from_this().lock());
    if (!self)
        return;
    auto button = [&](const char* image, void (MAMapView::*action)()) {
        auto b = std::make_shared<platform::UIButton>(platform::UIButtonType::Custom,
                                                      platform::CGRect{{0, 0}, {kButtonSize, kButtonSize}});
        b->setImage(platform::UIImage::imageNamed(image), platform::UIControlStateNormal);
        b->addTarget(self, action, platform::UIControlEventTouchUpInside);
        // Below whatever the map's owner adds, above the markers (which go under any control).
        addSubview(b);
        return b;
    };
    m_zoomInButton = button("map_zoom_in", &MAMapView::zoomIn);
    m_zoomOutButton = button("map_zoom_out", &MAMapView::zoomOut);
    const auto& config = platform::env().config;
    if (TileSource::shared()->enabled() && !config.tileAttribution.empty()) {
        m_attribution = std::make_shared<MapAttributionView>(config.tileAttribution, config.tileAttributionURL);
        addSubview(m_attribution);
    }
    placeControls();
}

void MAMapView::placeControls()
{
    const auto b = bounds();
    if (m_zoomOutButton)
        m_zoomOutButton->setFrame({{kMargin, b.height() - kButtonsBottom - kButtonSize}, {kButtonSize, kButtonSize}});
    if (m_zoomInButton)
        m_zoomInButton->setFrame(
            {{kMargin, b.height() - kButtonsBottom - 2 * kButtonSize - kButtonGap}, {kButtonSize, kButtonSize}});
    if (m_attribution)
        m_attribution->placeIn(b.size);
}

void MAMapView::didAddSubview(platform::UIView* subview)
{
    // The attribution stays above what the owner adds later.
    if (m_attribution && subview != m_attribution.get())
        bringSubviewToFront(m_attribution);
}

void MAMapView::zoomIn()
{
    endFollowing();
    setZoomLevel(std::floor(zoomLevel() + 1e-6) + 1, true);
}

void MAMapView::zoomOut()
{
    endFollowing();
    setZoomLevel(std::ceil(zoomLevel() - 1e-6) - 1, true);
}

void MAMapView::panBy(double dx, double dy, bool animated)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    endFollowing();
    if (animated && window()) {
        const MapCamera from = m_motion.isActive() ? m_motion.target() : shownCamera();
        const double size = worldSizeAtZoom(from.zoom);
        const auto to = clampedCentre(MapCamera{from.x + dx / size, from.y + dy / size, from.zoom}.centre());
        const auto target = MapCamera::from(to, 0);
        m_motion.glideCentre(shownCamera(), target.x, target.y, platform::env().clock->now());
        startMotionFrames();
        return;
    }
    settleMotion();
    const MapCamera shown = shownCamera();
    const double size = worldSizeAtZoom(shown.zoom);
    showCamera({shown.x + dx / size, shown.y + dy / size, shown.zoom});
}

void MAMapView::endFollowing()
{
    if (m_trackingMode == MAUserTrackingModeNone)
        return;
    m_trackingMode = MAUserTrackingModeNone;
    m_followEndedByUser = true;
}

} // namespace mapkit
