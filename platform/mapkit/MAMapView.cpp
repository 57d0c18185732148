#include "platform/mapkit/MAMapView.h"

#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

using platform::CGPoint;

MAMapView::MAMapView(platform::CGRect frame)
    : UIView(frame)
{
    setClipsToBounds(true);
    setBackgroundColor(platform::Color::colorWithRed(236 / 255.0, 232 / 255.0, 224 / 255.0));
}

MAMapView::~MAMapView() { stopLocating(); }

void MAMapView::setZoomLevel(double level, bool)
{
    m_zoomLevel = std::clamp(level, minZoomLevel(), maxZoomLevel());
    setNeedsDisplay();
}

void MAMapView::setUserTrackingMode(MAUserTrackingMode mode, bool)
{
    m_trackingMode = mode;
    if (mode != MAUserTrackingModeNone && m_userLocation->location())
        setCenterCoordinate(m_userLocation->coordinate(), false);
}

void MAMapView::setShowsUserLocation(bool shows)
{
    if (shows == m_showsUserLocation)
        return;
    m_showsUserLocation = shows;
    if (shows)
        startLocating();
    else
        stopLocating();
    setNeedsDisplay();
}

void MAMapView::startLocating()
{
    m_source = platform::currentPositionSource();
    if (m_source->authorizationStatus() == platform::kCLAuthorizationStatusNotDetermined)
        m_source->requestWhenInUseAuthorization();
    // Handlers run on the main loop; a map view that has gone must not be touched.
    std::weak_ptr<UIView> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<MAMapView>(weak.lock()); };
    m_userLocation->setUpdating(true);
    m_token = m_source->startUpdates(
        [self](const platform::CLLocation& fix) {
            if (auto map = self())
                map->onFix(fix);
        },
        [self](const platform::CLError& error) {
            if (auto map = self())
                map->onFailure(error);
        });
}

void MAMapView::stopLocating()
{
    if (m_source && m_token)
        m_source->stopUpdates(*m_token);
    m_token.reset();
    m_userLocation->setUpdating(false);
}

void MAMapView::onFix(const platform::CLLocation& fix)
{
    if (!m_showsUserLocation)
        return;
    m_userLocation->setLocation(fix);
    if (m_trackingMode != MAUserTrackingModeNone)
        setCenterCoordinate(m_userLocation->coordinate(), false);
    setNeedsDisplay();
    if (auto delegate = m_delegate.lock())
        delegate->mapView(*this, m_userLocation, true);
}

void MAMapView::onFailure(const platform::CLError& error)
{
    if (auto delegate = m_delegate.lock())
        delegate->mapView(*this, error);
}

void MAMapView::setCenterCoordinate(CLLocationCoordinate2D center, bool)
{
    m_center = center;
    setNeedsDisplay();
}

double MAMapView::metersPerPointForCurrentZoomLevel() const { return metersPerPoint(m_center.latitude, m_zoomLevel); }

CGPoint MAMapView::convertCoordinate(CLLocationCoordinate2D c) const
{
    auto p = pointForCoordinate(c, m_zoomLevel);
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    auto b = bounds();
    return {b.origin.x + b.size.width / 2 + (p.x - centre.x), b.origin.y + b.size.height / 2 + (p.y - centre.y)};
}

CLLocationCoordinate2D MAMapView::convertPoint(CGPoint p) const
{
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    auto b = bounds();
    MAMapPoint mp{centre.x + (p.x - b.origin.x - b.size.width / 2), centre.y + (p.y - b.origin.y - b.size.height / 2)};
    return coordinateForPoint(mp, m_zoomLevel);
}

void MAMapView::drawRect(platform::Canvas& canvas, const platform::CGRect& rect)
{
    // A plain street-grid backdrop: tile edges every 256 points of map space.
    auto b = bounds();
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    const double step = kTileSize / 4;
    double startX = std::fmod(b.size.width / 2 - centre.x, step);
    double startY = std::fmod(b.size.height / 2 - centre.y, step);
    auto line = platform::Color::colorWithRed(255 / 255.0, 255 / 255.0, 255 / 255.0);
    for (double x = startX; x < b.size.width; x += step)
        canvas.strokeLine({x, 0}, {x, b.size.height}, line, 2);
    for (double y = startY; y < b.size.height; y += step)
        canvas.strokeLine({0, y}, {b.size.width, y}, line, 2);
    if (m_showsUserLocation && m_userLocation->location()) {
        auto p = convertCoordinate(m_userLocation->coordinate());
        canvas.fillEllipse({{p.x - 9, p.y - 9}, {18, 18}},
                           platform::Color::colorWithRed(255 / 255.0, 255 / 255.0, 255 / 255.0));
        canvas.fillEllipse({{p.x - 6, p.y - 6}, {12, 12}},
                           platform::Color::colorWithRed(30 / 255.0, 136 / 255.0, 229 / 255.0));
    }
    (void)rect;
}

} // namespace mapkit
