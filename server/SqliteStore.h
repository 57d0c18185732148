#pragma once
// The embedded store: one SQLite file in WAL mode. Nearby queries are answered from a
// copy of the hotspots in memory, kept in step with the file through a table of changes
// that triggers fill, so writes by other processes (an import, another instance) are
// seen by the next query. A query pre-filters a box, widening it until it holds enough
// candidates and narrowing it when it holds too many, so one request examines a
// bounded number of hotspots wherever it asks. The R*Tree over the positions is still
// kept, for tools and earlier versions reading the file.
#include "server/Database.h"
#include "server/HotspotMirror.h"
#include "server/Store.h"

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace server {

class SqliteStore : public Store {
public:
    SqliteStore(const std::string& path, std::size_t connections);

    std::size_t put(const std::vector<Hotspot>& hotspots) override;
    std::int64_t count() override;
    std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit) override;
    void warm() override;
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

    StoreHealth health() override;

    // Most hotspots one nearby request looks at in one box (or 8 per entry asked for, when
    // more), and most boxes it tries.
    static constexpr std::size_t kMaxExamined = 20000;
    static constexpr int kMaxSteps = 24;

private:
    struct Candidate {
        HotspotMirror::Entry entry;
        double distance;
        double lat, lng;
    };
    void migrate();
    // Candidates within `radius` that may be among the `limit` nearest (all of them when
    // fewer are within it); false when the box held more than one request of `limit`
    // may examine. `kthSphere` is the `limit`-th nearest's distance on the sphere, NaN
    // when the box held no more than `limit`. The caller holds the mirror's lock.
    bool candidatesWithin(double lat, double lng, double radius, std::size_t limit, std::vector<Candidate>& out,
                          double& kthSphere);
    // Brings the mirror up to the changes this connection's snapshot shows.
    void follow(Connection& c);
    // Runs a write, first making sure the file is still the one opened, and remembers
    // why it failed when the database cannot be written.
    void write(const std::function<void(Connection&)>& work);
    std::string fileProblem() const;

    std::string m_path;
    Database m_db;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::shared_mutex m_mirrorMutex;
    HotspotMirror m_mirror;
    std::atomic<std::int64_t> m_followed{-1}; // the last change applied; -1 until loaded whole
    std::mutex m_problemMutex;
    std::string m_writeProblem;
};

} // namespace server
