/*
 * Converts between latitude and longitude and Web Mercator map points at a zoom level, and gives
 * the ground distance one point covers. All three scale by worldSizeAtZoom, so a point at zoom z
 * is a world fraction times 256·2^z.
 */
#include "platform/mapkit/MapProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapkit {

double worldSizeAtZoom(double zoomLevel) { return kTileSize * std::pow(2.0, zoomLevel); }

MAMapPoint pointForCoordinate(CLLocationCoordinate2D c, double zoomLevel)
{
    const double size = worldSizeAtZoom(zoomLevel);
    // Latitudes past ±kMaxLatitude are pinned to the square world's edge; at ±90 the logarithm
    // would be infinite. Latitude 0 gives y = 0.5·size.
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (c.longitude + 180.0) / 360.0 * size;
    const double y = (0.5 - std::log(std::tan(std::numbers::pi / 4 + lat / 2)) / (2 * std::numbers::pi)) * size;
    return {x, y};
}

CLLocationCoordinate2D coordinateForPoint(MAMapPoint p, double zoomLevel)
{
    const double size = worldSizeAtZoom(zoomLevel);
    const double lon = p.x / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * p.y / size);
    // Inverse of the Mercator y above: y = 0 gives n = π and about 85.0511° north.
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

double metersPerPoint(double latitude, double zoomLevel)
{
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    // At zoom 0 on the equator this is 2π·6378137 / 256 ≈ 156543 metres per point, shrinking with
    // cos(latitude).
    return 2 * std::numbers::pi * kEarthRadius * std::cos(lat) / worldSizeAtZoom(zoomLevel);
}

} // namespace mapkit
