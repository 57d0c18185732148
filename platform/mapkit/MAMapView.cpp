/*
 * Implements the map view's camera, user position, coordinate conversions and drawing. The centre
 * and zoom setters reject non-finite input and clamp it. When the change is animated and the view
 * is in a window, they hand a glide to m_motion. Otherwise they set m_center or m_zoomLevel at
 * once, re-place annotation views and redraw. startLocating subscribes to the current position
 * source with handlers that hold only a weak reference; onFix stores each fix, recentres while
 * following and reports to the delegate. Conversions go through world points at the shown zoom,
 * offset from the view's middle.
 */
#include "platform/mapkit/MAMapView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Canvas.h"
#include "platform/mapkit/MapBackdrop.h"
#include "platform/mapkit/MapTileLayer.h"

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

// Ends any subscription this view still holds; stopLocating checks m_source and m_token, so it
// does nothing harmful when locating never started.
MAMapView::~MAMapView() { stopLocating(); }

void MAMapView::setZoomLevel(double level, bool animated)
{
    // NaN and infinities are dropped here because std::clamp would pass NaN straight through.
    if (!std::isfinite(level))
        return;
    // For example, 25 becomes 19 and 1 becomes 3.
    level = std::clamp(level, minZoomLevel(), maxZoomLevel());
    // Off screen there is nothing to watch: the map takes the new value at once.
    if (animated && window()) {
        m_motion.glideZoom(shownCamera(), level, platform::env().clock->now());
        startMotionFrames();
        return;
    }
    // A running motion is given the new zoom; otherwise zoomLevel(), which answers the motion's
    // target while it is active, would still report the old level.
    if (m_motion.isActive())
        m_motion.jumpZoom(shownCamera(), level);
    m_zoomLevel = level;
    placeAnnotationViews();
    setNeedsDisplay();
}

void MAMapView::setUserTrackingMode(MAUserTrackingMode mode, bool)
{
    m_trackingMode = mode;
    // Choosing a mode by hand clears the gesture flag, so a later centring on the user does not
    // switch following back on by itself.
    m_followEndedByUser = false;
    // Without a fix there is nothing to centre on; onFix recentres once the first fix arrives
    // while a mode is set.
    if (mode != MAUserTrackingModeNone && m_userLocation->location())
        setCenterCoordinate(m_userLocation->coordinate(), false);
}

void MAMapView::setShowsUserLocation(bool shows)
{
    // Repeating the current setting does nothing, so locating is never started twice.
    if (shows == m_showsUserLocation)
        return;
    m_showsUserLocation = shows;
    if (shows)
        startLocating();
    else {
        stopLocating();
        if (m_userView)
            m_userView->removeFromSuperview();
        // Dropping the user view makes the next placement pass ask the delegate for one afresh.
        m_userView.reset();
    }
    setNeedsDisplay();
}

void MAMapView::startLocating()
{
    m_source = platform::currentPositionSource();
    // Authorization is requested only while the status is still undetermined.
    if (m_source->authorizationStatus() == platform::kCLAuthorizationStatusNotDetermined)
        m_source->requestWhenInUseAuthorization();
    // Handlers run on the main loop; a map view that has gone must not be touched.
    std::weak_ptr<UIView> weak = weak_from_this();
    // Each call takes a strong pointer if the view still exists; after destruction it yields null
    // and the handlers drop the event.
    auto self = [weak] { return std::static_pointer_cast<MAMapView>(weak.lock()); };
    m_userLocation->setUpdating(true);
    // The token is kept so that stopLocating cancels exactly this subscription.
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
    // A fix that arrives after showsUserLocation was turned off is ignored.
    if (!m_showsUserLocation)
        return;
    m_userLocation->setLocation(fix);
    // Only a positive accuracy replaces the stored radius; otherwise the previous circle is kept.
    if (fix.horizontalAccuracy() > 0)
        m_userLocation->setHorizontalAccuracy(fix.horizontalAccuracy());
    // Recentring already re-places annotation views, so they are placed here only when not
    // following, which moves the user's view to the fix.
    if (m_trackingMode != MAUserTrackingModeNone)
        setCenterCoordinate(m_userLocation->coordinate(), false);
    else
        placeAnnotationViews();
    setNeedsDisplay();
    if (auto delegate = m_delegate.lock())
        delegate->mapView(*this, m_userLocation, true);
}

void MAMapView::onFailure(const platform::CLError& error)
{
    if (auto delegate = m_delegate.lock())
        delegate->mapView(*this, error);
}

void MAMapView::setCenterCoordinate(CLLocationCoordinate2D center, bool animated)
{
    if (!std::isfinite(center.latitude) || !std::isfinite(center.longitude))
        return;
    center = clampedCentre(center);
    // Back on the user after a gesture ended following (the locate button): follow again.
    if (m_followEndedByUser && m_userLocation->location()) {
        const auto user = m_userLocation->coordinate();
        // The comparison happens after clamping, within 1e-9 degrees, so only passing the user's
        // own coordinate resumes following.
        if (std::fabs(user.latitude - center.latitude) < 1e-9 && std::fabs(user.longitude - center.longitude) < 1e-9) {
            m_trackingMode = MAUserTrackingModeFollow;
            m_followEndedByUser = false;
        }
    }
    // x and y are fractions of the world, independent of zoom, which is why zoom 0 serves here.
    const auto target = MapCamera::from(center, 0);
    if (animated && window()) {
        m_motion.glideCentre(shownCamera(), target.x, target.y, platform::env().clock->now());
        startMotionFrames();
        return;
    }
    // As in setZoomLevel, a running motion takes the new centre so centerCoordinate() answers it.
    if (m_motion.isActive())
        m_motion.jumpCentre(target.x, target.y);
    m_center = center;
    placeAnnotationViews();
    setNeedsDisplay();
}

// Where the map is going, so a search radius taken mid-glide fits the map once it stops.
double MAMapView::metersPerPointForCurrentZoomLevel() const
{
    return metersPerPoint(centerCoordinate().latitude, zoomLevel());
}

CGPoint MAMapView::convertCoordinate(CLLocationCoordinate2D c) const
{
    // Both are world points at the shown zoom, and their difference is the offset from the view's
    // middle. For example, in a 320×480 view at origin 0, a coordinate 10 points east of the
    // centre maps to (170, 240).
    auto p = pointForCoordinate(c, m_zoomLevel);
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    auto b = bounds();
    return {b.origin.x + b.size.width / 2 + (p.x - centre.x), b.origin.y + b.size.height / 2 + (p.y - centre.y)};
}

CLLocationCoordinate2D MAMapView::convertPoint(CGPoint p) const
{
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    auto b = bounds();
    // This is the inverse of convertCoordinate: the view's middle maps back to m_center.
    MAMapPoint mp{centre.x + (p.x - b.origin.x - b.size.width / 2), centre.y + (p.y - b.origin.y - b.size.height / 2)};
    return coordinateForPoint(mp, m_zoomLevel);
}

platform::CGPoint MAMapView::convertCoordinate(CLLocationCoordinate2D c, const platform::UIView* view) const
{
    return convertPointToView(convertCoordinate(c), view);
}

void MAMapView::setFrame(const platform::CGRect& frame)
{
    UIView::setFrame(frame);
    // Annotation views and controls depend on the bounds, so both are re-placed once the size
    // changes.
    placeAnnotationViews();
    placeControls();
}

void MAMapView::layoutSubviews()
{
    placeAnnotationViews();
    placeControls();
}

void MAMapView::drawRect(platform::Canvas& canvas, const platform::CGRect&)
{
    auto b = bounds();
    // Ground and tiles come first, then the user's dot, with the scale bar and compass on top.
    drawGround(canvas);
    // The accuracy in metres divided by metres per point gives the circle's radius in points; for
    // example, 50 m at 2 m/pt gives 25 points. The map draws its own dot only when the delegate
    // gave no user view.
    if (m_showsUserLocation && m_userLocation->location())
        MapBackdrop::drawUserPosition(canvas, convertCoordinate(m_userLocation->coordinate()),
                                      m_userLocation->horizontalAccuracy() / metersPerPointForCurrentZoomLevel(),
                                      !m_userView);
    if (m_showsScale)
        MapBackdrop::drawScaleBar(canvas, b.size, metersPerPointForCurrentZoomLevel());
    if (m_showsCompass)
        MapBackdrop::drawCompass(canvas, b.size);
}

// The neutral ground with its grid always, so a map without tiles is never blank, and
// over it whatever tiles are to be had.
void MAMapView::drawGround(platform::Canvas& canvas)
{
    auto b = bounds();
    auto centre = pointForCoordinate(m_center, m_zoomLevel);
    // Grid and tiles are laid out from the world point at the view's top-left, which is the
    // centre's point minus half the view size.
    MAMapPoint topLeft{centre.x - b.size.width / 2, centre.y - b.size.height / 2};
    MapBackdrop::drawGrid(canvas, b.size, topLeft);
    // The tile layer is made lazily here rather than in the constructor, where weak_from_this()
    // would still be empty.
    if (!m_tiles)
        m_tiles = std::make_shared<MapTileLayer>(weak_from_this(), TileSource::shared());
    m_tiles->draw(canvas, topLeft, b.size, m_zoomLevel);
}

} // namespace mapkit
