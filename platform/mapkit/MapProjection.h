#pragma once
// Web Mercator with 256-point tiles: zoom level z shows the world 256·2^z points wide.
namespace mapkit {

struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
};

// Map points at zoom 0..: x grows east, y grows south.
struct MAMapPoint {
    double x = 0;
    double y = 0;
};

constexpr double kTileSize = 256.0;
constexpr double kEarthRadius = 6378137.0; // WGS-84 semi-major axis, as Web Mercator uses
// Where the square world ends, north and south.
constexpr double kMaxLatitude = 85.05112877980659;

double worldSizeAtZoom(double zoomLevel);
MAMapPoint pointForCoordinate(CLLocationCoordinate2D c, double zoomLevel);
CLLocationCoordinate2D coordinateForPoint(MAMapPoint p, double zoomLevel);
// Ground metres that one screen point covers at `latitude`.
double metersPerPoint(double latitude, double zoomLevel);

} // namespace mapkit
