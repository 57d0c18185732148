/*
 * Implements the parts of HotspotStore that no particular store provides: position checks, two
 * distance measures, the single nearest-first answer order, and area queries. An area box that
 * crosses the 180th meridian is split into two inBox calls, and their mac-sorted results are
 * merged into one.
 */
#include "server/HotspotStore.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace server {

bool HotspotStore::validPosition(double lat, double lng)
{
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90.0 && lat <= 90.0 && lng >= -180.0 && lng <= 180.0;
}

double HotspotStore::geodesicDistance(double lat1, double lng1, double lat2, double lng2)
{
    double s12 = 0.0;
    // Inverse writes the WGS84 geodesic length in metres into s12.
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lng1, lat2, lng2, s12);
    return s12;
}

double HotspotStore::sphereDistance(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double kRadius = 6371008.8; // mean radius, as PostGIS uses for its sphere
    constexpr double kRad = M_PI / 180.0;
    double dLat = (lat2 - lat1) * kRad;
    double dLng = (lng2 - lng1) * kRad;
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Clamping at 1.0 keeps rounding near antipodal points from pushing asin's argument past 1,
    // which would yield NaN.
    return 2.0 * kRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

bool HotspotStore::nearerFirst(const NearbyHit& a, const NearbyHit& b)
{
    // Ties are broken by mac, so equal distances still sort the same way in every store.
    return a.distance != b.distance ? a.distance < b.distance : a.hotspot.mac < b.hotspot.mac;
}

bool AreaBox::valid() const
{
    // west may exceed east (a box crossing 180°), but south may not exceed north.
    return HotspotStore::validPosition(south, west) && HotspotStore::validPosition(north, east) && south <= north;
}

std::vector<Hotspot> HotspotStore::inArea(const AreaBox& box, const std::string& afterMac, std::size_t limit)
{
    if (!box.valid() || limit == 0)
        return {};
    if (box.west <= box.east)
        return inBox(box.south, box.west, box.north, box.east, afterMac, limit);
    // For example, west 170 and east -170 are asked as 170..180 and -180..-170. Each half needs
    // only `limit` results, since the first `limit` macs overall draw at most that many from
    // either half.
    auto hotspots = inBox(box.south, box.west, box.north, 180.0, afterMac, limit);
    auto other = inBox(box.south, -180.0, box.north, box.east, afterMac, limit);
    auto byMac = [](const Hotspot& a, const Hotspot& b) { return a.mac < b.mac; };
    std::vector<Hotspot> merged;
    merged.reserve(hotspots.size() + other.size());
    // std::merge requires both halves sorted by mac, which is the order inBox answers in.
    std::merge(hotspots.begin(), hotspots.end(), other.begin(), other.end(), std::back_inserter(merged), byMac);
    // One at exactly ±180° lies in both halves.
    merged.erase(
        std::unique(merged.begin(), merged.end(), [](const Hotspot& a, const Hotspot& b) { return a.mac == b.mac; }),
        merged.end());
    if (merged.size() > limit)
        merged.resize(limit);
    return merged;
}

} // namespace server
