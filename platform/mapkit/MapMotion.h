#pragma once
// The map moving by itself: an eased glide to a target centre and zoom, or the slide
// of a fling that slows down until it stops. Pure arithmetic over time with no view:
// MAMapView asks where the camera is at each frame of its main-loop timer.
//
// Positions are world fractions of Web Mercator (x east, y south, 0..1), so the same
// motion holds at any zoom. A zoom around a point keeps one world position under one
// view point (its offset from the view's middle) the whole way, as a pinch or double
// tap would. Starting a glide while one runs replaces it from where the map is shown,
// keeping the earlier glide's target for what the new one leaves alone.
#include "platform/mapkit/MapProjection.h"

#include <optional>

namespace mapkit {

struct MapCamera {
    double x = 0.5, y = 0.5; // world fractions
    double zoom = 0;
    static MapCamera from(CLLocationCoordinate2D centre, double zoom);
    CLLocationCoordinate2D centre() const;
};

class MapMotion {
public:
    static constexpr double kGlideDuration = 0.3; // seconds
    static constexpr double kFlingTimeConstant = 0.325; // seconds for the speed to fall to 1/e
    static constexpr double kFlingStopSpeed = 15; // points per second
    static constexpr double kMaxFlingSpeed = 4000;

    bool isActive() const { return m_kind != Kind::None; }
    bool isFling() const { return m_kind == Kind::Fling; }
    void stop() { m_kind = Kind::None; }

    // Eased glides from `shown` (where the map is drawn at `now`).
    void glideCentre(const MapCamera& shown, double x, double y, double now);
    void glideZoom(const MapCamera& shown, double zoom, double now);
    // Zooms keeping what is `offset` points from the view's middle where it is.
    void glideZoomAround(const MapCamera& shown, double zoom, double offsetX, double offsetY, double now);
    // The map slides on with the finger's last velocity (points per second on screen).
    void fling(const MapCamera& shown, double velocityX, double velocityY, double now);
    // A jump of one part while moving: that part holds its new value from now on.
    void jumpCentre(double x, double y);
    void jumpZoom(const MapCamera& shown, double zoom);

    MapCamera at(double now) const;
    // Where the motion ends.
    MapCamera target() const;
    bool isFinishedAt(double now) const { return m_kind == Kind::None || now >= m_start + m_duration; }

    // The camera at `zoom` that keeps what `shown` has `offset` points from the view's
    // middle at that offset.
    static MapCamera zoomedAround(const MapCamera& shown, double zoom, double offsetX, double offsetY);
    // 1 − (1 − t)³: fast at first, settling gently.
    static double easeOut(double t);

private:
    enum class Kind { None, Glide, Fling };
    // The centre at `zoom` that keeps the anchor at its offset.
    MapCamera anchored(double zoom) const;
    Kind m_kind = Kind::None;
    double m_start = 0, m_duration = 0;
    MapCamera m_from, m_to;
    // Zoom around a point: the world position held and its offset in points.
    std::optional<MapCamera> m_anchor;
    double m_offsetX = 0, m_offsetY = 0;
    // Fling: velocity in world fractions per second.
    double m_vx = 0, m_vy = 0;
};

} // namespace mapkit
