#include "server/HotspotStore.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>

namespace server {

namespace {

constexpr double kMinMetresPerDegreeLat = 110574.0; // at the equator, the shortest
constexpr double kMetresPerDegreeLngEquator = 111319.49;
constexpr double kMargin = 1.002;

struct LngRange {
    double min;
    double max;
};

} // namespace

HotspotStore::HotspotStore(Database& database)
    : m_db(database)
{
}

void HotspotStore::createSchema()
{
    m_db.withConnection([](sqlite3* db) {
        Database::exec(db,
                       "CREATE TABLE IF NOT EXISTS hotspots("
                       " id INTEGER PRIMARY KEY,"
                       " mac TEXT NOT NULL UNIQUE,"
                       " ssid TEXT NOT NULL,"
                       " pwd TEXT NOT NULL,"
                       " lat REAL NOT NULL,"
                       " lng REAL NOT NULL,"
                       " alt TEXT NOT NULL DEFAULT '',"
                       " ishot TEXT NOT NULL DEFAULT '0',"
                       " qid TEXT NOT NULL DEFAULT '0',"
                       " display_name TEXT NOT NULL DEFAULT '');"
                       // The exact position rides along as auxiliary columns, so the pre-filter
                       // needs no join; the box columns are single precision, rounded outwards.
                       "CREATE VIRTUAL TABLE IF NOT EXISTS hotspot_pos USING rtree("
                       " id, minLat, maxLat, minLng, maxLng, +lat, +lng);"
                       "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    });
}

bool HotspotStore::validPosition(double lat, double lng)
{
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90.0 && lat <= 90.0 && lng >= -180.0 && lng <= 180.0;
}

double HotspotStore::geodesicDistance(double lat1, double lng1, double lat2, double lng2)
{
    double s12 = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lng1, lat2, lng2, s12);
    return s12;
}

std::size_t HotspotStore::put(const std::vector<Hotspot>& hotspots)
{
    std::size_t stored = 0;
    m_db.transaction([&](sqlite3* db) {
        // A bulk load touches the whole mac index and R*Tree; give it room for this batch.
        Database::exec(db, "PRAGMA cache_size=-262144");
        struct Restore {
            sqlite3* db;
            ~Restore() { sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr); }
        } restore{db};
        Statement upsert(db,
                         "INSERT INTO hotspots(mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                         " ON CONFLICT(mac) DO UPDATE SET ssid = ?2, pwd = ?3, lat = ?4, lng = ?5, alt = ?6,"
                         " ishot = ?7, qid = ?8, display_name = ?9"
                         " RETURNING id");
        Statement position(db,
                           "INSERT OR REPLACE INTO hotspot_pos(id, minLat, maxLat, minLng, maxLng, lat, lng)"
                           " VALUES(?1, ?2, ?2, ?3, ?3, ?2, ?3)");
        for (const auto& h : hotspots) {
            std::string mac = Hotspot::normaliseMac(h.mac);
            if (mac.empty() || !validPosition(h.lat, h.lng))
                continue;
            upsert.reset();
            upsert.bind(1, mac).bind(2, h.ssid).bind(3, h.pwd).bind(4, h.lat).bind(5, h.lng);
            upsert.bind(6, h.alt).bind(7, h.ishot).bind(8, h.qid).bind(9, h.displayName);
            if (!upsert.step())
                continue;
            std::int64_t id = upsert.columnInt(0);
            while (upsert.step()) { }
            position.reset();
            position.bind(1, id).bind(2, h.lat).bind(3, h.lng);
            position.step();
            ++stored;
        }
    });
    return stored;
}

std::int64_t HotspotStore::count()
{
    std::int64_t n = 0;
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "SELECT count(*) FROM hotspots");
        if (s.step())
            n = s.columnInt(0);
    });
    return n;
}

void HotspotStore::candidatesInBox(sqlite3* db, double lat, double lng, double radius, std::vector<Candidate>& out)
{
    double dLat = radius / kMinMetresPerDegreeLat * kMargin + 1e-6;
    double minLat = lat - dLat;
    double maxLat = lat + dLat;
    std::vector<LngRange> ranges;
    if (minLat <= -90.0 || maxLat >= 90.0) {
        ranges.push_back({-180.0, 180.0});
    } else {
        double widest = std::max(std::fabs(minLat), std::fabs(maxLat));
        double perDegree = kMetresPerDegreeLngEquator * std::cos(widest * M_PI / 180.0);
        double dLng = radius / perDegree * kMargin + 1e-6;
        if (dLng >= 180.0) {
            ranges.push_back({-180.0, 180.0});
        } else if (lng - dLng < -180.0) {
            ranges.push_back({-180.0, lng + dLng});
            ranges.push_back({lng - dLng + 360.0, 180.0});
        } else if (lng + dLng > 180.0) {
            ranges.push_back({lng - dLng, 180.0});
            ranges.push_back({-180.0, lng + dLng - 360.0});
        } else {
            ranges.push_back({lng - dLng, lng + dLng});
        }
    }
    Statement box(db,
                  "SELECT id, lat, lng FROM hotspot_pos"
                  " WHERE maxLat >= ?1 AND minLat <= ?2 AND maxLng >= ?3 AND minLng <= ?4");
    for (const auto& range : ranges) {
        box.reset();
        box.bind(1, minLat).bind(2, maxLat).bind(3, range.min).bind(4, range.max);
        while (box.step())
            out.push_back({box.columnInt(0), geodesicDistance(lat, lng, box.columnDouble(1), box.columnDouble(2))});
    }
}

std::vector<NearbyHit> HotspotStore::nearby(double lat, double lng, double radius, std::size_t limit)
{
    std::vector<NearbyHit> hits;
    if (limit == 0 || !validPosition(lat, lng) || !(radius > 0.0))
        return hits;
    m_db.withConnection([&](sqlite3* db) {
        // Widen a box from a small radius until it holds `limit` hotspots within its own
        // radius (those are then surely the nearest) or covers the whole search radius.
        double searched = std::min(radius, 250.0);
        std::vector<Candidate> within;
        for (;;) {
            std::vector<Candidate> candidates;
            candidatesInBox(db, lat, lng, searched, candidates);
            within.clear();
            for (const auto& c : candidates)
                if (c.distance <= searched)
                    within.push_back(c);
            if (within.size() >= limit || searched >= radius)
                break;
            // Guess the radius that holds `limit` from the density seen so far.
            double factor = std::sqrt(double(limit) / double(std::max<std::size_t>(within.size(), 1))) * 1.3;
            searched = std::min(radius, searched * std::clamp(factor, 1.5, 8.0));
        }
        std::sort(within.begin(), within.end(), [](const Candidate& a, const Candidate& b) {
            return a.distance != b.distance ? a.distance < b.distance : a.id < b.id;
        });
        if (within.size() > limit)
            within.resize(limit);
        Statement row(db, "SELECT mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name FROM hotspots WHERE id = ?1");
        for (const auto& c : within) {
            row.reset();
            row.bind(1, c.id);
            if (!row.step())
                continue;
            NearbyHit hit;
            hit.hotspot.mac = row.columnText(0);
            hit.hotspot.ssid = row.columnText(1);
            hit.hotspot.pwd = row.columnText(2);
            hit.hotspot.lat = row.columnDouble(3);
            hit.hotspot.lng = row.columnDouble(4);
            hit.hotspot.alt = row.columnText(5);
            hit.hotspot.ishot = row.columnText(6);
            hit.hotspot.qid = row.columnText(7);
            hit.hotspot.displayName = row.columnText(8);
            hit.distance = c.distance;
            hits.push_back(std::move(hit));
        }
    });
    return hits;
}

std::map<std::string, std::string> HotspotStore::passwordsFor(const std::vector<std::string>& macs)
{
    std::map<std::string, std::string> found;
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "SELECT pwd FROM hotspots WHERE mac = ?1");
        for (const auto& mac : macs) {
            std::string key = Hotspot::normaliseMac(mac);
            if (key.empty() || found.count(mac))
                continue;
            s.reset();
            s.bind(1, key);
            if (s.step())
                found[mac] = s.columnText(0);
        }
    });
    return found;
}

std::optional<std::string> HotspotStore::meta(const std::string& key)
{
    std::optional<std::string> value;
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "SELECT value FROM meta WHERE key = ?1");
        s.bind(1, key);
        if (s.step())
            value = s.columnText(0);
    });
    return value;
}

void HotspotStore::setMeta(const std::string& key, const std::string& value)
{
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
        s.bind(1, key).bind(2, value);
        s.step();
    });
}

} // namespace server
