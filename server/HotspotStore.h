#pragma once
// The hotspots of the service in SQLite: a table of records and an R*Tree over their
// positions. A nearby query pre-filters a box in the R*Tree, widening it until it holds
// enough candidates, and orders by the exact geodesic distance on WGS84.
#include "server/Database.h"
#include "server/Hotspot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct NearbyHit {
    Hotspot hotspot;
    double distance = 0.0; // metres
};

class HotspotStore {
public:
    explicit HotspotStore(Database& database);

    void createSchema();
    // Inserts or replaces (by mac) in one transaction; answers how many were stored.
    // Records with an invalid mac or position are skipped.
    std::size_t put(const std::vector<Hotspot>& hotspots);
    std::int64_t count();

    // Hotspots within `radius` metres of the point, nearest first (ties by age), at most `limit`.
    std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit);
    // The stored passwords of the given macs (any common written form), keyed by the
    // mac as given; unknown macs are left out.
    std::map<std::string, std::string> passwordsFor(const std::vector<std::string>& macs);

    std::optional<std::string> meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);

    static bool validPosition(double lat, double lng);
    static double geodesicDistance(double lat1, double lng1, double lat2, double lng2);

private:
    struct Candidate {
        std::int64_t id;
        double distance;
    };
    void candidatesInBox(sqlite3* db, double lat, double lng, double radius, std::vector<Candidate>& out);

    Database& m_db;
};

} // namespace server
