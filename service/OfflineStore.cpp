/*
 * Keeps hotspots in one SQLite table keyed by canonical hardware address. keep, keepRecords and
 * clear append closures to m_queue, and schedule starts at most one background drain. Each read
 * takes m_mutex and drains the queue itself first, so it sees every earlier write. Every use of
 * m_db in the shown methods happens under m_mutex. A SQLite result that marks corruption moves the
 * file aside and reopens an empty one.
 */
#include "service/OfflineStore.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"
#include "radio/BSSIDFormat.h"
#include "service/LDWiFiRecord.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace {

// One prepared statement, finalised on scope exit. Values are always bound, never
// written into the SQL text.
class Stmt {
public:
    // A failed preparation is recorded, not thrown; callers test ok() before binding or stepping.
    Stmt(sqlite3* db, const char* sql)
    {
        // Length -1 makes SQLite read the SQL up to its terminating NUL.
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        m_prepared = m_rc == SQLITE_OK && m_stmt;
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return m_prepared; }
    // The last step's (or the preparation's) result.
    int code() const { return m_rc; }
    void text(int i, const std::optional<std::string>& v)
    {
        if (v)
            sqlite3_bind_text(m_stmt, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(m_stmt, i);
    }
    void real(int i, std::optional<double> v)
    {
        if (v)
            sqlite3_bind_double(m_stmt, i, *v);
        else
            sqlite3_bind_null(m_stmt, i);
    }
    void integer(int i, std::int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    // True while a row is there; a failure leaves its code in code().
    bool step()
    {
        m_rc = sqlite3_step(m_stmt);
        return m_rc == SQLITE_ROW;
    }
    bool done() const { return m_rc == SQLITE_DONE; }
    void reset()
    {
        sqlite3_reset(m_stmt);
        // reset alone keeps the old bindings; clearing them means a parameter not bound again for
        // the next row is NULL rather than the previous row's value.
        sqlite3_clear_bindings(m_stmt);
    }
    std::optional<std::string> columnText(int i) const
    {
        if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
            return std::nullopt;
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        // The text is fetched before the byte count, the order in which the count describes that
        // text; using the count rather than a terminator keeps embedded NUL bytes.
        return std::string(p ? p : "", std::size_t(sqlite3_column_bytes(m_stmt, i)));
    }
    std::optional<double> columnReal(int i) const
    {
        if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_double(m_stmt, i);
    }
    std::int64_t columnInt(int i) const { return sqlite3_column_int64(m_stmt, i); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
    bool m_prepared = false;
};

bool isCorruption(int code)
{
    // Extended result codes carry the primary code in their low 8 bits, so for example
    // SQLITE_CORRUPT_VTAB also counts as corruption.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int execAll(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// to_chars without a precision writes the shortest text that reads back as the same double, e.g.
// 39.9 stays "39.9".
std::string shortest(double value)
{
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

double systemSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Approximate length of one degree of latitude, used only to size the search box in recordsWithin.
constexpr double kMetresPerDegree = 111320.0;

} // namespace

OfflineHotspot OfflineHotspot::fromRecord(const LDWiFiRecord& record)
{
    OfflineHotspot h;
    h.mac = record.m_mac().value_or("");
    h.ssid = record.m_ssid();
    h.pwd = record.m_pwd();
    auto number = [](const std::optional<std::string>& text) -> std::optional<double> {
        if (!text)
            return std::nullopt;
        double value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    };
    auto lat = number(record.m_lat());
    auto lng = number(record.m_lng());
    // A position is taken only when both texts parse completely as finite numbers in range;
    // "12.5abc" or a latitude of 91 drops both, so the stored row keeps its old position.
    if (lat && lng && std::abs(*lat) <= 90 && std::abs(*lng) <= 180) {
        h.lat = lat;
        h.lng = lng;
    }
    record.encodeWithCoder(h.record);
    h.record.erase("m_distance"); // a distance is from wherever the user was then
    return h;
}

std::shared_ptr<OfflineStore> OfflineStore::sharedInstance()
{
    return platform::PerEnvironment<OfflineStore>::get([] {
        const auto& dir = platform::env().dataDir;
        // An empty path yields a store that keeps nothing, since the constructor returns before
        // opening a file.
        return open(dir.empty() ? std::filesystem::path() : dir / kFileName);
    });
}

std::shared_ptr<OfflineStore> OfflineStore::open(const std::filesystem::path& file, std::size_t capacity,
                                                 std::function<double()> now)
{
    // The constructor is private, so the pointer is built with new here rather than with
    // make_shared.
    return std::shared_ptr<OfflineStore>(new OfflineStore(file, capacity, std::move(now)));
}

OfflineStore::OfflineStore(std::filesystem::path file, std::size_t capacity, std::function<double()> now)
    : m_file(std::move(file))
    , m_capacity(capacity)
    , m_now(now ? std::move(now) : std::function<double()>(systemSeconds))
{
    // With no file m_db stays null, and every write and read below returns at once.
    if (m_file.empty())
        return;
    std::lock_guard lock(m_mutex);
    // openFile reports false only for a failed open or corruption; the file is then moved aside
    // and one more attempt made, and if that also fails m_db stays null.
    if (!openFile()) {
        moveAside();
        openFile();
    }
}

OfflineStore::~OfflineStore()
{
    std::lock_guard lock(m_mutex);
    // Writes still queued are carried out before the connection closes; false leaves m_draining as
    // it is.
    drainLocked(false);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool OfflineStore::openFile()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    platform::ensurePrivateDirectory(m_file.parent_path());
    // Made here with the owner's rights only: SQLite would follow the umask, and its
    // log files take the main file's rights.
    int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // unusable folder: the store stays empty, nothing to move aside
    ::fchmod(fd, 0600);
    ::close(fd);
    // No CREATE flag is needed since the file exists by now; NOMUTEX leaves serialisation to
    // m_mutex.
    if (sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // Another connection's lock is waited on for up to 5 seconds before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    int rc = execAll(m_db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE IF NOT EXISTS hotspots("
                     " mac TEXT PRIMARY KEY, ssid TEXT, pwd TEXT, lat REAL, lng REAL, record TEXT,"
                     " last_seen REAL NOT NULL);"
                     "CREATE INDEX IF NOT EXISTS hotspots_by_age ON hotspots(last_seen, mac);"
                     "CREATE INDEX IF NOT EXISTS hotspots_by_lat ON hotspots(lat);");
    // quick_check's first row reads "ok" for a healthy file; anything else is treated as
    // corruption.
    if (rc == SQLITE_OK) {
        Stmt check(m_db, "PRAGMA quick_check");
        if (!check.ok() || !check.step() || check.columnText(0).value_or("") != "ok")
            rc = SQLITE_CORRUPT;
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // False only for corruption, so the file is moved aside only then; other errors leave it
        // in place and the store empty.
        return !isCorruption(rc);
    }
    return true;
}

void OfflineStore::moveAside()
{
    // The suffix uses the system clock, not m_now, so an injected clock does not name the moved
    // file.
    auto stamp = static_cast<long long>(systemSeconds());
    std::filesystem::path aside = m_file;
    aside += ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(m_file, aside, ec);
    if (!ec)
        m_movedAside = aside;
    // The old file's log and shared-memory files are removed so the fresh file does not pick them
    // up; failures are ignored.
    for (const char* suffix : {"-wal", "-shm"}) {
        auto log = m_file;
        log += suffix;
        std::filesystem::remove(log, ec);
    }
}

void OfflineStore::recoverFrom(int code)
{
    // Busy and other non-corruption errors leave the file alone.
    if (!isCorruption(code))
        return;
    moveAside();
    openFile();
}

void OfflineStore::schedule(std::function<void()> work)
{
    {
        // A separate mutex lets callers enqueue without waiting for a write or read that holds
        // m_mutex.
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(work));
        // A drain is already scheduled and will pick this item up; it clears m_draining only under
        // this mutex after seeing the queue empty, so no item is left without a drain.
        if (m_draining)
            return;
        m_draining = true;
    }
    // The scheduled task holds a strong reference, so the store outlives the drain; open always
    // hands out a shared_ptr, which shared_from_this requires.
    auto self = shared_from_this();
    platform::dispatchDefault([self] {
        std::lock_guard lock(self->m_mutex);
        self->drainLocked(true);
    });
}

// Each closure is popped under m_queueMutex but run outside it, so new work can be queued while it
// runs; m_mutex stays held by the caller throughout.
void OfflineStore::drainLocked(bool scheduled)
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty()) {
                // A read's drain leaves m_draining set, because the scheduled drain still exists
                // and will clear it when it runs.
                if (scheduled)
                    m_draining = false;
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

void OfflineStore::flush()
{
    std::lock_guard lock(m_mutex);
    drainLocked(false);
}

void OfflineStore::keep(std::vector<OfflineHotspot> hotspots)
{
    if (hotspots.empty())
        return;
    auto batch = std::make_shared<std::vector<OfflineHotspot>>(std::move(hotspots));
    const double seen = m_now(); // when the source saw them, not when the write comes round
    // The batch sits in a shared_ptr so the std::function stays cheap to copy; raw this is
    // captured since closures run only in a drain under m_mutex.
    schedule([this, batch, seen] { write(*batch, seen); });
}

void OfflineStore::keepRecords(const std::vector<std::shared_ptr<LDWiFiRecord>>& records)
{
    // Copied now: the screens go on to change the records (their distances).
    std::vector<OfflineHotspot> hotspots;
    hotspots.reserve(records.size());
    for (const auto& record : records)
        if (record)
            hotspots.push_back(OfflineHotspot::fromRecord(*record));
    keep(std::move(hotspots));
}

void OfflineStore::clear()
{
    schedule([this] {
        if (!m_db)
            return;
        int rc = execAll(m_db, "DELETE FROM hotspots");
        if (rc == SQLITE_OK)
            execAll(m_db, "PRAGMA wal_checkpoint(TRUNCATE); VACUUM;");
        recoverFrom(rc);
    });
}

void OfflineStore::write(const std::vector<OfflineHotspot>& hotspots, double now)
{
    if (!m_db)
        return;
    // BEGIN IMMEDIATE takes the write lock at once, so the whole batch, with eviction, commits as
    // one transaction.
    int rc = execAll(m_db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        // On a conflict, coalesce keeps the stored value when the new one is NULL; lat and lng are
        // both decided by excluded.lat so a position is replaced as a pair; last_seen is always
        // updated.
        Stmt put(m_db,
                 "INSERT INTO hotspots(mac, ssid, pwd, lat, lng, record, last_seen)"
                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(mac) DO UPDATE SET"
                 " ssid = coalesce(excluded.ssid, ssid), pwd = coalesce(excluded.pwd, pwd),"
                 " lat = CASE WHEN excluded.lat IS NULL THEN lat ELSE excluded.lat END,"
                 " lng = CASE WHEN excluded.lat IS NULL THEN lng ELSE excluded.lng END,"
                 " record = coalesce(excluded.record, record), last_seen = excluded.last_seen");
        // rc starts as the preparation result, so a failed preparation skips every row and leads
        // to ROLLBACK.
        rc = put.code();
        for (const auto& h : hotspots) {
            if (!put.ok())
                break;
            // Different written forms of one address reach the same row; an address that yields no
            // canonical form is skipped.
            std::string mac = BSSIDFormat::canonical(h.mac);
            if (mac.empty())
                continue;
            const bool positioned = h.lat && h.lng;
            put.text(1, mac);
            put.text(2, h.ssid);
            put.text(3, h.pwd);
            // A single coordinate without its partner is bound as NULL for both, keeping the
            // stored position.
            put.real(4, positioned ? h.lat : std::nullopt);
            put.real(5, positioned ? h.lng : std::nullopt);
            put.text(6,
                     h.record.is_object() ? std::optional<std::string>(
                                                h.record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                                          : std::nullopt);
            put.real(7, now);
            put.step();
            // An insert that succeeds ends in SQLITE_DONE; anything else stops the batch with its
            // code in rc.
            if (!put.done()) {
                rc = put.code();
                break;
            }
            put.reset();
        }
        if (rc == SQLITE_OK || rc == SQLITE_DONE) {
            // Evicting inside the transaction makes the inserts and the deletions commit together.
            evict();
            rc = execAll(m_db, "COMMIT");
        }
        // A failed row or a failed COMMIT rolls back the whole batch.
        if (rc != SQLITE_OK)
            execAll(m_db, "ROLLBACK");
    }
    recoverFrom(rc);
}

void OfflineStore::evict()
{
    Stmt count(m_db, "SELECT count(*) FROM hotspots");
    if (!count.ok() || !count.step())
        return;
    // e.g. capacity 100000 and 100250 rows: over is 250, and the 250 rows unseen the longest are
    // deleted, mac breaking ties.
    const std::int64_t over = count.columnInt(0) - std::int64_t(m_capacity);
    if (over <= 0)
        return;
    Stmt drop(m_db,
              "DELETE FROM hotspots WHERE mac IN"
              " (SELECT mac FROM hotspots ORDER BY last_seen, mac LIMIT ?1)");
    if (!drop.ok())
        return;
    drop.integer(1, over);
    // The result is ignored; a failed eviction leaves the table over capacity until a later write.
    drop.step();
}

std::vector<std::shared_ptr<LDWiFiRecord>> OfflineStore::recordsWithin(double lat, double lng, double radius,
                                                                       std::size_t limit)
{
    std::vector<std::pair<double, std::shared_ptr<LDWiFiRecord>>> found;
    // A NaN radius also fails !(radius > 0).
    if (!std::isfinite(lat) || !std::isfinite(lng) || !(radius > 0) || limit == 0)
        return {};
    // A box around the circle (1% wider), its longitudes split where it crosses ±180°.
    const double dLat = radius * 1.01 / kMetresPerDegree;
    // The box is widened for the latitude farthest from the equator, where a degree of longitude
    // is shortest, so it covers the whole circle; the 89.999 cap keeps the cosine above zero. e.g.
    // lat 60 and dLat 0.00907 give cos ≈ 0.4999 and dLng ≈ 0.0181.
    const double cosLat = std::cos(std::min(89.999, std::abs(lat) + dLat) * M_PI / 180.0);
    double dLng = dLat / std::max(cosLat, 1e-9);
    double w1 = -180, e1 = 180, w2 = 1, e2 = 0; // second range empty unless the box wraps
    // With dLng of 180 or more the box spans every longitude: the first range stays [-180, 180]
    // and the second, with w2 > e2, matches nothing.
    if (dLng < 180) {
        w1 = lng - dLng;
        e1 = lng + dLng;
        // e.g. lng 179.99 and dLng 0.02: e1 = 180.01, giving the ranges [179.97, 180] and [-180,
        // -179.99].
        if (w1 < -180) {
            w2 = w1 + 360;
            e2 = 180;
            w1 = -180;
        } else if (e1 > 180) {
            w2 = -180;
            e2 = e1 - 360;
            e1 = 180;
        }
    }
    std::lock_guard lock(m_mutex);
    drainLocked(false);
    if (!m_db)
        return {};
    Stmt q(m_db,
           "SELECT mac, ssid, pwd, lat, lng, record FROM hotspots WHERE lat BETWEEN ?1 AND ?2"
           " AND (lng BETWEEN ?3 AND ?4 OR lng BETWEEN ?5 AND ?6)");
    if (!q.ok()) {
        recoverFrom(q.code());
        return {};
    }
    q.real(1, lat - dLat);
    q.real(2, lat + dLat);
    q.real(3, w1);
    q.real(4, e1);
    q.real(5, w2);
    q.real(6, e2);
    while (q.step()) {
        // BETWEEN never matches NULL, so every row here has both coordinates.
        double otherLat = *q.columnReal(3), otherLng = *q.columnReal(4);
        double d = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(otherLat, otherLng, lat, lng);
        // Written as a negation so a NaN distance is dropped too.
        if (!(d <= radius))
            continue;
        std::shared_ptr<LDWiFiRecord> record;
        if (auto text = q.columnText(5)) {
            // With exceptions off, bad text parses to a discarded value, which is not an object,
            // so the record is built fresh.
            auto json = nlohmann::json::parse(*text, nullptr, false);
            if (json.is_object())
                record = LDWiFiRecord::initWithCoder(json);
        }
        if (!record)
            record = std::make_shared<LDWiFiRecord>();
        // The table's columns override the archived fields; distance is reset to 0 for the screen
        // to fill in.
        record->setM_mac(q.columnText(0));
        if (auto ssid = q.columnText(1))
            record->setM_ssid(ssid);
        if (auto pwd = q.columnText(2))
            record->setM_pwd(pwd);
        record->setM_lat(shortest(otherLat));
        record->setM_lng(shortest(otherLng));
        record->setM_distance(0);
        found.emplace_back(d, std::move(record));
    }
    // After a full scan code() is SQLITE_DONE; only a corruption code triggers recovery.
    recoverFrom(q.code());
    // A stable sort keeps rows at equal distance in the order SQLite returned them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found.size() > limit)
        found.resize(limit);
    std::vector<std::shared_ptr<LDWiFiRecord>> records;
    records.reserve(found.size());
    for (auto& [d, record] : found)
        records.push_back(std::move(record));
    return records;
}

std::map<std::string, std::string> OfflineStore::passwordsFor(const std::vector<std::string>& macs)
{
    std::map<std::string, std::string> found;
    std::lock_guard lock(m_mutex);
    drainLocked(false);
    if (!m_db)
        return found;
    Stmt q(m_db, "SELECT pwd FROM hotspots WHERE mac = ?1 AND pwd IS NOT NULL AND pwd <> ''");
    if (!q.ok())
        return found;
    for (const auto& mac : macs) {
        std::string key = BSSIDFormat::canonical(mac);
        // Repeats of the same text are looked up once; two written forms of one address are both
        // looked up and keyed separately.
        if (key.empty() || found.count(mac))
            continue;
        q.text(1, key);
        // mac is the primary key, so at most one row matches.
        if (q.step())
            found[mac] = q.columnText(0).value_or("");
        q.reset();
    }
    return found;
}

OfflineStore::Statistics OfflineStore::statistics()
{
    Statistics stats;
    std::lock_guard lock(m_mutex);
    drainLocked(false);
    if (!m_db)
        return stats;
    Stmt q(m_db, "SELECT count(*) FROM hotspots");
    if (q.ok() && q.step())
        stats.hotspots = q.columnInt(0);
    // The main file and its write-ahead log; a missing log adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        auto path = m_file;
        path += suffix;
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        if (!ec)
            stats.bytes += size;
    }
    return stats;
}
