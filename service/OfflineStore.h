#pragma once
// The hotspots kept on this device for use without a connection: one SQLite file in the
// data folder (folder 0700, file 0600), a row per hardware address with the hotspot's
// fields, position, password and when it was last seen. Records come from any source
// (nearby answers, downloaded areas, the password flow, a user's own shares) and may
// carry only some fields: what a record leaves out keeps its stored value.
//
// Writes are queued and carried out off the caller's thread, one at a time; a read
// first carries out every write queued before it, so it sees them. Reads block on the
// file and are never made on the main thread. At most `capacity` hotspots are kept; the
// ones unseen the longest go first. A file SQLite cannot read is moved aside (renamed
// with ".corrupt-<seconds>") and the store starts empty.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class LDWiFiRecord;
struct sqlite3;

// One hotspot as a source describes it.
struct OfflineHotspot {
    std::string mac; // any common written form
    std::optional<std::string> ssid;
    std::optional<std::string> pwd;
    std::optional<double> lat; // a position needs both
    std::optional<double> lng;
    nlohmann::json record; // the full record's archived fields (LDWiFiRecord::encodeWithCoder), or null

    static OfflineHotspot fromRecord(const LDWiFiRecord& record);
};

class OfflineStore : public std::enable_shared_from_this<OfflineStore> {
public:
    struct Statistics {
        std::int64_t hotspots = 0;
        std::uintmax_t bytes = 0; // the file with its write-ahead log
    };
    static constexpr std::size_t kDefaultCapacity = 100000;
    static constexpr const char* kFileName = "offline-hotspots.sqlite";

    // The environment's store, in its data folder (keeps nothing without one).
    static std::shared_ptr<OfflineStore> sharedInstance();
    // `now` gives wall-clock seconds for "last seen"; the system clock when empty.
    static std::shared_ptr<OfflineStore>
    open(const std::filesystem::path& file, std::size_t capacity = kDefaultCapacity, std::function<double()> now = {});
    ~OfflineStore();
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // Queued writes.
    void keep(std::vector<OfflineHotspot> hotspots);
    void keepRecords(const std::vector<std::shared_ptr<LDWiFiRecord>>& records);
    void clear();

    // Reads (blocking; off the main thread).
    // Records with a position within `radius` metres, nearest first, at most `limit`;
    // distances are left for the screen to set.
    std::vector<std::shared_ptr<LDWiFiRecord>> recordsWithin(double lat, double lng, double radius, std::size_t limit);
    // The stored non-empty passwords of the given addresses, keyed by the address as given.
    std::map<std::string, std::string> passwordsFor(const std::vector<std::string>& macs);
    Statistics statistics();
    // Carries out the queued writes now.
    void flush();

    const std::filesystem::path& file() const { return m_file; }
    // Where an unreadable file went, if one was moved aside when this store opened.
    const std::optional<std::filesystem::path>& movedAside() const { return m_movedAside; }

private:
    OfflineStore(std::filesystem::path file, std::size_t capacity, std::function<double()> now);
    bool openFile();
    void moveAside();
    // Runs the queued writes; the caller holds m_mutex. The scheduled drain clears
    // m_draining when it finds the queue empty.
    void drainLocked(bool scheduled);
    // A file SQLite finds corrupt is moved aside and a fresh one opened.
    void recoverFrom(int code);
    void write(const std::vector<OfflineHotspot>& hotspots, double seen);
    void evict();
    void schedule(std::function<void()> work);

    std::filesystem::path m_file;
    std::size_t m_capacity;
    std::function<double()> m_now;
    std::optional<std::filesystem::path> m_movedAside;

    std::mutex m_mutex; // the connection
    sqlite3* m_db = nullptr;
    std::mutex m_queueMutex; // the two below
    std::deque<std::function<void()>> m_queue;
    bool m_draining = false; // a drain is scheduled on the background queue
};
