#pragma once
// The embedded store: one SQLite file in WAL mode. Nearby queries are answered from a
// copy of the hotspots in memory (HotspotCopy), kept in step with the file through a
// table of changes that triggers fill, so writes by other processes (an import, another
// instance) are seen by the next query. The R*Tree over the positions is still kept,
// for tools and earlier versions reading the file.
#include "server/Database.h"
#include "server/HotspotCopy.h"
#include "server/Store.h"
#include "server/WalKeeper.h"

#include <sys/types.h>

#include <mutex>

namespace server {

class SqliteStore : public Store {
public:
    SqliteStore(const std::string& path, std::size_t connections);
    ~SqliteStore() override;

    std::size_t put(const std::vector<Hotspot>& hotspots) override;
    std::int64_t count() override;
    std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit) override;
    void warm() override;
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

    // Empties the write-ahead log into the file now; false when readers kept it from
    // finishing. A thread of the store does this every half minute, and soon after a
    // commit leaves more than kLargeLogPages in the log.
    bool checkpoint();
    static constexpr int kLargeLogPages = 4096;

    static constexpr std::size_t kMaxExamined = HotspotCopy::kMaxExamined;

private:
    void migrate();
    // Brings the copy up to the changes this connection's snapshot shows.
    HotspotCopy::Followed follow(Connection& c, HotspotCopy::Mode mode);
    // Runs a write, first making sure the file is still the one opened, and remembers
    // why it failed when the database cannot be written.
    void write(const std::function<void(Connection&)>& work);
    std::string fileProblem() const;

    std::string m_path;
    Database m_db;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    HotspotCopy m_copy;
    std::mutex m_problemMutex;
    std::string m_writeProblem;
    std::unique_ptr<WalKeeper> m_keeper;
};

} // namespace server
