// The map's gestures, and its motion on the main loop's clock: a drag pans and flings,
// a double tap zooms in, a pinch zooms around the fingers, the wheel pans (touchpad) or
// zooms around the pointer (mouse wheel, Ctrl), and animated centre and zoom changes glide.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapGroupBadge.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

using platform::CGPoint;

namespace {
constexpr double kFrameInterval = 1.0 / 60;
constexpr double kPanSlop = 10; // points a touch moves before it pans rather than taps
constexpr double kVelocityWindow = 0.1; // seconds of the drag that set the fling's speed
constexpr double kWheelPointsPerLevel = 80; // two wheel notches zoom one level

double now() { return platform::env().clock->now(); }
} // namespace

CLLocationCoordinate2D MAMapView::clampedCentre(CLLocationCoordinate2D c)
{
    return {std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude), std::remainder(c.longitude, 360.0)};
}

void MAMapView::showCamera(const MapCamera& camera)
{
    m_center = clampedCentre(camera.centre());
    m_zoomLevel = std::clamp(camera.zoom, minZoomLevel(), maxZoomLevel());
    placeAnnotationViews();
    setNeedsDisplay();
}

void MAMapView::startMotionFrames()
{
    if (m_motionFrameScheduled || !m_motion.isActive())
        return;
    auto self = std::static_pointer_cast<MAMapView>(weak_from_this().lock());
    if (!self) {
        // Not shared, so no timer can hold it: the motion ends at once.
        const MapCamera end = m_motion.target();
        m_motion.stop();
        showCamera(end);
        return;
    }
    m_motionFrameScheduled = true;
    platform::after(kFrameInterval, self, &MAMapView::motionFrame);
}

void MAMapView::motionFrame()
{
    m_motionFrameScheduled = false;
    if (!m_motion.isActive())
        return;
    const double t = now();
    if (m_motion.isFinishedAt(t)) {
        const MapCamera end = m_motion.target();
        m_motion.stop();
        showCamera(end);
        return;
    }
    showCamera(m_motion.at(t));
    startMotionFrames();
}

void MAMapView::settleMotion()
{
    if (!m_motion.isActive())
        return;
    const MapCamera shown = m_motion.at(now());
    m_motion.stop();
    showCamera(shown);
}

void MAMapView::setZoomLevel(double level, CGPoint point, bool animated)
{
    if (!std::isfinite(level))
        return;
    level = std::clamp(level, minZoomLevel(), maxZoomLevel());
    auto b = bounds();
    const double dx = point.x - b.midX(), dy = point.y - b.midY();
    if (animated && window()) {
        m_motion.glideZoomAround(shownCamera(), level, dx, dy, now());
        startMotionFrames();
        return;
    }
    settleMotion();
    showCamera(MapMotion::zoomedAround(shownCamera(), level, dx, dy));
}

// A touch that moves more than a few points pans; one that does not is a tap, which
// selects the annotation view it landed on or, on the ground, deselects. The second tap
// of a double tap only zooms: the first has already selected or deselected.
void MAMapView::touchesBegan(const platform::UITouch& touch)
{
    // A finger on the map holds it where it is.
    settleMotion();
    m_touchDown = true;
    m_panning = false;
    m_touchStart = touch.locationInView(this);
    m_dragSamples.assign(1, {touch.timestamp, touch.windowLocation});
}

void MAMapView::touchesMoved(const platform::UITouch& touch)
{
    if (!m_touchDown)
        return;
    m_dragSamples.push_back({touch.timestamp, touch.windowLocation});
    while (m_dragSamples.size() > 2 && m_dragSamples.front().time < touch.timestamp - kVelocityWindow)
        m_dragSamples.pop_front();
    auto p = touch.locationInView(this);
    if (!m_panning && std::hypot(p.x - m_touchStart.x, p.y - m_touchStart.y) < kPanSlop)
        return;
    if (!m_panning) {
        m_panning = true;
        endFollowing();
    }
    auto previous = touch.previousLocationInView(this);
    auto b = bounds();
    CGPoint middle{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    setCenterCoordinate(convertPoint({middle.x - (p.x - previous.x), middle.y - (p.y - previous.y)}), false);
}

void MAMapView::touchesEnded(const platform::UITouch& touch)
{
    if (!m_touchDown)
        return;
    m_touchDown = false;
    if (m_panning) {
        m_panning = false;
        flingAtEndOfDrag(touch);
        return;
    }
    if (touch.tapCount >= 2) {
        endFollowing();
        setZoomLevel(std::floor(m_zoomLevel + 1e-9) + 1, touch.locationInView(this), true);
        return;
    }
    if (auto badge = badgeAt(touch)) {
        endFollowing();
        setZoomLevel(std::floor(zoomLevel() + 1e-9) + 2, badge->center(), true);
        return;
    }
    if (auto view = annotationViewAt(touch))
        selectView(view);
    else
        deselectCurrent();
}

void MAMapView::touchesCancelled(const platform::UITouch&)
{
    m_touchDown = false;
    m_panning = false;
    m_dragSamples.clear();
}

void MAMapView::flingAtEndOfDrag(const platform::UITouch& touch)
{
    // The speed over the drag's last moments: a finger that stopped before lifting
    // leaves the map where it is.
    const DragSample end{touch.timestamp, touch.windowLocation};
    const DragSample* first = nullptr;
    for (const auto& s : m_dragSamples)
        if (s.time >= end.time - kVelocityWindow) {
            first = &s;
            break;
        }
    const double dt = first ? end.time - first->time : 0;
    if (dt < 0.01)
        return;
    m_motion.fling(shownCamera(), (end.point.x - first->point.x) / dt, (end.point.y - first->point.y) / dt, now());
    m_dragSamples.clear();
    startMotionFrames();
}

MapWheelAction MAMapView::wheelAction(double dx, double dy, const platform::UIWheelKind& kind)
{
    if (kind.zoomModifier)
        return kind.wholeSteps ? MapWheelAction::StepZoom : MapWheelAction::SmoothZoom;
    // A touchpad scrolls in fine steps and sideways; only a wheel's notches zoom.
    if (dx != 0 || !kind.wholeSteps)
        return MapWheelAction::Pan;
    return MapWheelAction::StepZoom;
}

bool MAMapView::handleScrollWheel(CGPoint point, double dx, double dy)
{
    return handleWheel(point, dx, dy, window() ? window()->currentWheelKind() : platform::UIWheelKind{});
}

bool MAMapView::handleWheel(CGPoint point, double dx, double dy, const platform::UIWheelKind& kind)
{
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0))
        return true;
    endFollowing();
    switch (wheelAction(dx, dy, kind)) {
    case MapWheelAction::Pan:
        panBy(dx, dy, false);
        return true;
    case MapWheelAction::SmoothZoom:
        settleMotion();
        setZoomLevel(m_zoomLevel - dy / kWheelPointsPerLevel, point, false);
        m_wheelDirection = 0;
        break;
    case MapWheelAction::StepZoom:
        if (dy == 0)
            return true;
        // Notch after notch adds to where the zoom is going.
        setZoomLevel(zoomLevel() - dy / kWheelPointsPerLevel, point, true);
        m_wheelDirection = dy < 0 ? 1 : -1;
        break;
    }
    m_wheelTime = now();
    m_wheelPoint = point;
    if (!m_wheelSettleScheduled) {
        if (auto self = std::static_pointer_cast<MAMapView>(weak_from_this().lock())) {
            m_wheelSettleScheduled = true;
            platform::after(kWheelSettleSeconds, self, &MAMapView::settleWheelZoom);
        }
    }
    return true;
}

// When the wheel has been quiet a moment, the zoom goes on to a whole level, where tiles
// are drawn at their own size.
void MAMapView::settleWheelZoom()
{
    m_wheelSettleScheduled = false;
    if (m_wheelTime < 0)
        return;
    const double quiet = now() - m_wheelTime;
    if (quiet < kWheelSettleSeconds - 1e-9) {
        if (auto self = std::static_pointer_cast<MAMapView>(weak_from_this().lock())) {
            m_wheelSettleScheduled = true;
            platform::after(kWheelSettleSeconds - quiet, self, &MAMapView::settleWheelZoom);
        }
        return;
    }
    m_wheelTime = -1;
    const double z = zoomLevel();
    double whole = m_wheelDirection > 0 ? std::ceil(z - 1e-6)
        : m_wheelDirection < 0          ? std::floor(z + 1e-6)
                                        : std::round(z);
    whole = std::clamp(whole, minZoomLevel(), maxZoomLevel());
    if (std::fabs(whole - z) > 1e-9)
        setZoomLevel(whole, m_wheelPoint, true);
}

std::shared_ptr<platform::UIPinchGestureRecognizer> MAMapView::pinchGestureRecognizer()
{
    if (!m_pinch) {
        m_pinch = std::make_shared<platform::UIPinchGestureRecognizer>();
        m_pinch->addTarget(std::static_pointer_cast<MAMapView>(shared_from_this()), &MAMapView::onPinch);
        addGestureRecognizer(m_pinch);
    }
    return m_pinch;
}

void MAMapView::didMoveToWindow()
{
    if (window() && !weak_from_this().expired()) {
        pinchGestureRecognizer();
        makeControls();
    }
}

void MAMapView::onPinch(platform::UIGestureRecognizer& g)
{
    auto& pinch = static_cast<platform::UIPinchGestureRecognizer&>(g);
    auto p = pinch.locationInView(this);
    auto b = bounds();
    const double dx = p.x - b.midX(), dy = p.y - b.midY();
    switch (pinch.state()) {
    case platform::UIGestureRecognizerState::Began: {
        settleMotion();
        endFollowing();
        m_pinchStartZoom = m_zoomLevel;
        const double size = worldSizeAtZoom(m_zoomLevel);
        const MapCamera shown = shownCamera();
        m_pinchAnchor = {shown.x + dx / size, shown.y + dy / size, m_zoomLevel};
        break;
    }
    case platform::UIGestureRecognizerState::Changed: {
        // The ground that was under the fingers stays under them as they spread and move.
        const double zoom = std::clamp(m_pinchStartZoom + std::log2(pinch.scale()), minZoomLevel(), maxZoomLevel());
        const double size = worldSizeAtZoom(zoom);
        showCamera({m_pinchAnchor.x - dx / size, m_pinchAnchor.y - dy / size, zoom});
        break;
    }
    default:
        break;
    }
}

} // namespace mapkit
