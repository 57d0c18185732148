#pragma once
// What the service asks of wherever its hotspots live. Every store answers a nearby
// query the same way: within the radius by the exact geodesic distance on WGS84,
// nearest first, equal distances by mac, at most `limit`.
#include "server/Hotspot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Latitudes south..north, longitudes west..east; west > east crosses the 180th meridian.
struct AreaBox {
    double south = 0, west = 0, north = 0, east = 0;
    bool valid() const;
};

struct NearbyHit {
    Hotspot hotspot;
    double distance = 0.0; // metres
};

// The in-memory copy that answers nearby requests, for monitoring.
struct CopyState {
    bool held = false; // false: the store keeps no copy
    std::uint64_t size = 0;
    std::int64_t lagChanges = 0; // changes in the store not yet applied to it
    std::uint64_t reloads = 0; // times it was loaded whole
};

class HotspotStore {
public:
    virtual ~HotspotStore() = default;

    // Inserts or replaces (by mac) in one transaction; answers how many were stored.
    // Records with an invalid mac or position are skipped.
    virtual std::size_t put(const std::vector<Hotspot>& hotspots) = 0;
    virtual std::int64_t count() = 0;
    virtual std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit) = 0;
    // Loads now whatever the first nearby query would, so that no request waits for it.
    virtual void warm() { }
    virtual CopyState copyState() { return {}; }
    // The stored passwords of the given macs (any common written form), keyed by the
    // mac as given; unknown macs are left out.
    virtual std::map<std::string, std::string> passwordsFor(const std::vector<std::string>& macs) = 0;
    // The hotspots inside a box that does not cross the 180th meridian (edges included)
    // whose mac sorts after `afterMac`, by mac, at most `limit`.
    virtual std::vector<Hotspot> inBox(double south, double west, double north, double east,
                                       const std::string& afterMac, std::size_t limit) = 0;
    // The same for any valid box: one crossing the 180th meridian is asked in two halves.
    std::vector<Hotspot> inArea(const AreaBox& box, const std::string& afterMac, std::size_t limit);

    virtual std::optional<std::string> meta(const std::string& key) = 0;
    virtual void setMeta(const std::string& key, const std::string& value) = 0;

    static bool validPosition(double lat, double lng);
    static double geodesicDistance(double lat1, double lng1, double lat2, double lng2);
    // Great-circle distance on the mean sphere; within 1% of the geodesic one, and far
    // cheaper, so it tells which candidates cannot qualify.
    static double sphereDistance(double lat1, double lng1, double lat2, double lng2);
    static constexpr double kSphereError = 0.01;
    // The one answer order of every store.
    static bool nearerFirst(const NearbyHit& a, const NearbyHit& b);
};

} // namespace server
