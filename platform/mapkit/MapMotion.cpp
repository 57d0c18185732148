/*
 * MapCamera holds a centre as the zoom-0 map point divided by kTileSize, plus a zoom. MapMotion
 * stores one motion (a glide or a fling) as start camera, target, start time and duration, and
 * at() evaluates it for any clock time. An anchored zoom glide keeps the ground under one point
 * fixed; the jump methods adjust a running motion when centre or zoom are set outright.
 */
#include "platform/mapkit/MapMotion.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

MapCamera MapCamera::from(CLLocationCoordinate2D centre, double zoom)
{
    auto p = pointForCoordinate(centre, 0);
    return {p.x / kTileSize, p.y / kTileSize, zoom};
}

CLLocationCoordinate2D MapCamera::centre() const
{
    auto c = coordinateForPoint({x * kTileSize, y * kTileSize}, 0);
    c.longitude = std::remainder(c.longitude, 360.0);
    return c;
}

double MapMotion::easeOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Cubic ease-out, fast at first and level at the end: t 0.5 gives 0.875.
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

MapCamera MapMotion::zoomedAround(const MapCamera& shown, double zoom, double offsetX, double offsetY)
{
    // Keeps the ground at the offset fixed: it sits offset/from from the centre before and
    // offset/to after, so the centre shifts by the difference.
    const double from = worldSizeAtZoom(shown.zoom), to = worldSizeAtZoom(zoom);
    return {shown.x + offsetX / from - offsetX / to, shown.y + offsetY / from - offsetY / to, zoom};
}

void MapMotion::glideCentre(const MapCamera& shown, double x, double y, double now)
{
    // A running glide keeps its target zoom, so a centre change does not undo a zoom under way.
    const double zoom = m_kind == Kind::Glide ? m_to.zoom : shown.zoom;
    m_from = shown;
    // The short way round across the date line.
    if (x - shown.x > 0.5)
        x -= 1;
    else if (x - shown.x < -0.5)
        x += 1;
    m_to = {x, y, zoom};
    m_anchor.reset();
    m_kind = Kind::Glide;
    m_start = now;
    m_duration = kGlideDuration;
}

void MapMotion::glideZoom(const MapCamera& shown, double zoom, double now)
{
    // A centre glide without an anchor keeps its target centre; otherwise the zoom glides about
    // the shown centre.
    const bool keepCentre = m_kind == Kind::Glide && !m_anchor;
    m_to = {keepCentre ? m_to.x : shown.x, keepCentre ? m_to.y : shown.y, zoom};
    m_from = shown;
    m_anchor.reset();
    m_kind = Kind::Glide;
    m_start = now;
    m_duration = kGlideDuration;
}

void MapMotion::glideZoomAround(const MapCamera& shown, double zoom, double offsetX, double offsetY, double now)
{
    const double size = worldSizeAtZoom(shown.zoom);
    // The world point under the offset at the start; anchored() derives the centre from it at each
    // zoom of the glide.
    m_anchor = MapCamera{shown.x + offsetX / size, shown.y + offsetY / size, zoom};
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    m_from = shown;
    m_to = anchored(zoom);
    m_kind = Kind::Glide;
    m_start = now;
    m_duration = kGlideDuration;
}

void MapMotion::fling(const MapCamera& shown, double velocityX, double velocityY, double now)
{
    double speed = std::hypot(velocityX, velocityY);
    // Also ends the motion for a NaN or infinite speed.
    if (!std::isfinite(speed) || speed <= kFlingStopSpeed) {
        stop();
        return;
    }
    if (speed > kMaxFlingSpeed) {
        velocityX *= kMaxFlingSpeed / speed;
        velocityY *= kMaxFlingSpeed / speed;
        speed = kMaxFlingSpeed;
    }
    // The content goes on with the finger, so the centre moves the other way.
    const double size = worldSizeAtZoom(shown.zoom);
    m_vx = -velocityX / size;
    m_vy = -velocityY / size;
    m_from = shown;
    m_anchor.reset();
    m_kind = Kind::Fling;
    m_start = now;
    // Until the exponentially falling speed drops below the stop speed.
    m_duration = kFlingTimeConstant * std::log(speed / kFlingStopSpeed);
    m_to = at(m_start + m_duration);
}

void MapMotion::jumpCentre(double x, double y)
{
    // A jump during a fling ends the fling instead of shifting its path.
    if (m_kind == Kind::Fling) {
        stop();
        return;
    }
    m_from.x = m_to.x = x;
    m_from.y = m_to.y = y;
    m_anchor.reset();
}

void MapMotion::jumpZoom(const MapCamera& shown, double zoom)
{
    // An anchored glide drops its anchor and its centre is pinned where it is shown.
    if (m_anchor) {
        m_from.x = m_to.x = shown.x;
        m_from.y = m_to.y = shown.y;
        m_anchor.reset();
    }
    m_from.zoom = m_to.zoom = zoom;
}

MapCamera MapMotion::anchored(double zoom) const
{
    const double size = worldSizeAtZoom(zoom);
    return {m_anchor->x - m_offsetX / size, m_anchor->y - m_offsetY / size, zoom};
}

MapCamera MapMotion::at(double now) const
{
    // The clamp holds the camera at the start before m_start and at the end once the duration has
    // passed.
    const double elapsed = std::clamp(now - m_start, 0.0, m_duration);
    switch (m_kind) {
    case Kind::None:
        return m_to;
    case Kind::Fling: {
        // The integral of a speed falling as exp(−t/τ): τ(1 − e^(−t/τ)), approaching τ times the
        // starting speed.
        const double travelled = kFlingTimeConstant * (1 - std::exp(-elapsed / kFlingTimeConstant));
        return {m_from.x + m_vx * travelled, m_from.y + m_vy * travelled, m_from.zoom};
    }
    case Kind::Glide:
        break;
    }
    // A zero duration goes straight to the target.
    const double e = m_duration > 0 ? easeOut(elapsed / m_duration) : 1;
    const double zoom = m_from.zoom + (m_to.zoom - m_from.zoom) * e;
    if (m_anchor)
        return anchored(zoom);
    return {m_from.x + (m_to.x - m_from.x) * e, m_from.y + (m_to.y - m_from.y) * e, zoom};
}

MapCamera MapMotion::target() const { return m_to; }

} // namespace mapkit
