#pragma once
// The shared store: PostgreSQL with PostGIS, so that several lingdu-service instances
// serve from one database. Nearby queries are answered from a copy of the hotspots in
// memory (HotspotCopy, as the embedded store's), which a PostgresFollower keeps in step
// with the database; hotspots also carry a geography(Point, 4326) column under a GiST
// index for operators' own queries.
#include "server/HotspotCopy.h"
#include "server/PgPool.h"
#include "server/PostgresFollower.h"
#include "server/Store.h"

namespace server {

class PostgresStore : public Store {
public:
    PostgresStore(const std::string& url, std::size_t connections);
    ~PostgresStore() override;

    std::size_t put(const std::vector<Hotspot>& hotspots) override;
    std::int64_t count() override;
    std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit) override;
    void warm() override; // loads the copy, or brings it up to date, and starts following
    CopyState copyState() override;
    std::map<std::string, std::string> passwordsFor(const std::vector<std::string>& macs) override;
    std::vector<Hotspot> inBox(double south, double west, double north, double east, const std::string& afterMac,
                               std::size_t limit) override;
    std::optional<std::string> meta(const std::string& key) override;
    void setMeta(const std::string& key, const std::string& value) override;

    void putKey(const std::string& m2, const std::string& key, double issuedAt) override;
    std::optional<StoredKey> findKey(const std::string& m2) override;
    std::size_t removeKeysIssuedBefore(double time) override;
    std::size_t trimKeys(std::size_t cap) override;
    std::int64_t keyCount() override;

    FeedbackVerdict addFeedback(const Feedback& feedback, const std::string& client, double receivedAt,
                                const FeedbackLimits& limits) override;
    std::vector<Feedback> allFeedback() override;
    std::int64_t feedbackCount() override;

    ShareOutcome addShare(const Share& share, const ShareLimits& limits) override;
    ReportVerdict addReport(const std::string& mac, JoinResult result, const std::string& device,
                            const ShareLimits& limits) override;
    std::vector<ShareEntry> sharesSince(double time) override;
    std::int64_t shareCount() override;
    std::size_t banDevice(const std::string& device, double at) override;
    bool removeHotspot(const std::string& mac) override;

    StoreHealth health() override;

    PostgresFollower& follower() { return m_follower; }

private:
    static void migrate(PgConnection& connection);
    void followOwnWrite();

    PgPool m_pool;
    HotspotCopy m_copy;
    PostgresFollower m_follower;
};

} // namespace server
