/*
 * Implements the Store over one SQLite file. The constructor opens a pool of connections, records
 * the file's device and inode, migrates the schema in one transaction and starts a keeper that
 * checkpoints the write-ahead log. Every write goes through write(), which first checks that the
 * file is still the one opened, and turns errors meaning the file cannot take writes into
 * StoreUnavailable, remembering why for health(). Triggers log each hotspot insert, update and
 * delete into hotspot_changes. nearby() compares the newest logged sequence with what the
 * in-memory copy has followed, and follow() feeds the copy the changed rows or a full load. Share,
 * report, ban and remove work is handed to SqliteShareBook inside the same write transaction.
 */
#include "server/SqliteStore.h"

#include "server/SqliteShareBook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace server {

namespace {

constexpr int kSqliteSchema = 5;

// A withheld hotspot is left out of the copy, as if removed.
const char* const kRow = "SELECT mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name FROM hotspots"
                         " WHERE id = ?1 AND withheld = 0";
// coalesce makes an empty change table read as 0 instead of NULL.
const char* const kLatestChange = "SELECT coalesce(max(seq), 0) FROM hotspot_changes";

// Reads nine columns starting at `first`, in the order mac, ssid, pwd, lat, lng, alt, ishot, qid,
// display_name; kRow and inBox pass 0, the full load passes 1 because its column 0 is the id, so
// every SELECT feeding this must keep that order.
Hotspot hotspotFrom(Statement& s, int first)
{
    Hotspot h;
    h.mac = s.columnText(first);
    h.ssid = s.columnText(first + 1);
    h.pwd = s.columnText(first + 2);
    h.lat = s.columnDouble(first + 3);
    h.lng = s.columnDouble(first + 4);
    h.alt = s.columnText(first + 5);
    h.ishot = s.columnText(first + 6);
    h.qid = s.columnText(first + 7);
    h.displayName = s.columnText(first + 8);
    return h;
}

// Codes that mean the file itself cannot take writes; write() reports only these as
// StoreUnavailable, and any other DatabaseError, such as SQLITE_BUSY or a constraint failure, is
// rethrown unchanged.
bool isUnwritable(int code)
{
    return code == SQLITE_READONLY || code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_FULL ||
        code == SQLITE_PERM || code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

} // namespace

// When stat fails, m_inode stays 0, and fileProblem() then skips the replaced-file check; the
// schema is migrated before the keeper starts, so no checkpoint runs during migration.
SqliteStore::SqliteStore(const std::string& path, std::size_t connections)
    : m_path(path)
    // One beyond the request threads': a full load of the copy holds a connection for
    // seconds, and requests must not queue for the ones left meanwhile.
    , m_db(path, connections + 1)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    migrate();
    using std::chrono::milliseconds;
    // The callback runs checkpoint() on this object, which is why the destructor stops the keeper
    // first.
    m_keeper = std::make_unique<WalKeeper>([this] { checkpoint(); }, milliseconds(30000), milliseconds(1000));
    // A commit that leaves more than kLargeLogPages in the log nudges the keeper to checkpoint
    // soon instead of waiting for the 30-second period.
    m_db.watchLog(kLargeLogPages, [this] { m_keeper->nudge(); });
}

// Both the keeper and the copy's background load call back into this object through m_db, so they
// are stopped explicitly before any member is destroyed.
SqliteStore::~SqliteStore()
{
    m_keeper.reset();
    m_copy.stopBackground();
}

bool SqliteStore::checkpoint() { return m_db.checkpoint(); }

// The steps are cumulative: a new file (version 0) runs all five blocks, and a file at version 3
// runs only the fourth and fifth; a file from a newer schema is refused instead of being written
// with the wrong layout.
void SqliteStore::migrate()
{
    // One writer at a time, also across processes: the schema version and the changes
    // it stands for are committed together or not at all.
    m_db.transaction([](Connection& c) {
        sqlite3* db = c.handle();
        Statement version(db, "PRAGMA user_version");
        int current = version.step() ? static_cast<int>(version.columnInt(0)) : 0;
        version.reset();
        if (current > kSqliteSchema)
            throw StoreError("the database was made by a newer lingdu-service (schema " + std::to_string(current) +
                             ")");
        // IF NOT EXISTS lets a file that already has these tables but version 0 pass through
        // without error.
        if (current < 1)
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
                           "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS feedback("
                           " id INTEGER PRIMARY KEY, received_at REAL NOT NULL, content TEXT NOT NULL,"
                           " gender TEXT NOT NULL, age_group TEXT NOT NULL, type TEXT NOT NULL);");
        if (current < 2)
            Database::exec(db,
                           "ALTER TABLE feedback ADD COLUMN client TEXT NOT NULL DEFAULT '';"
                           "CREATE INDEX feedback_by_client ON feedback(client, received_at);"
                           "CREATE TABLE sign_keys(m2 TEXT PRIMARY KEY, key TEXT NOT NULL,"
                           " issued_at REAL NOT NULL);"
                           "CREATE INDEX sign_keys_by_age ON sign_keys(issued_at, m2);");
        // The update trigger logs old.id UNION new.id, so an update that keeps the id logs one row
        // and one that changes the id logs both, letting followers drop the old id and load the
        // new one.
        if (current < 3)
            // Every change to a hotspot, whoever makes it, so that each process keeps its
            // copy in memory in step by reading only what changed since it last looked.
            Database::exec(db,
                           "CREATE TABLE hotspot_changes(seq INTEGER PRIMARY KEY, id INTEGER NOT NULL);"
                           "CREATE TRIGGER hotspot_added AFTER INSERT ON hotspots"
                           " BEGIN INSERT INTO hotspot_changes(id) VALUES(new.id); END;"
                           "CREATE TRIGGER hotspot_changed AFTER UPDATE ON hotspots"
                           " BEGIN INSERT INTO hotspot_changes(id) SELECT old.id UNION SELECT new.id; END;"
                           "CREATE TRIGGER hotspot_removed AFTER DELETE ON hotspots"
                           " BEGIN INSERT INTO hotspot_changes(id) VALUES(old.id); END;");
        // The backfill sums byte lengths (CAST AS BLOB, not character counts) of the same five
        // fields that FeedbackLimits::recordBytes sums with std::string::size, so old rows weigh
        // the same as new ones in the StoreFull check.
        if (current < 4)
            // What each message takes, so that the total is summed from a small index
            // instead of reading every message whole.
            Database::exec(db,
                           "ALTER TABLE feedback ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;"
                           "UPDATE feedback SET bytes = length(CAST(content AS BLOB)) + length(CAST(gender AS BLOB))"
                           " + length(CAST(age_group AS BLOB)) + length(CAST(type AS BLOB))"
                           " + length(CAST(client AS BLOB));"
                           "CREATE INDEX feedback_by_size ON feedback(bytes);");
        if (current < 5)
            SqliteShareBook::migrate(db);
        // Written inside the same transaction as the steps, so a failing step rolls back the
        // version too and the next start retries it.
        if (current < kSqliteSchema)
            Database::exec(db, ("PRAGMA user_version = " + std::to_string(kSqliteSchema)).c_str());
    });
}

// Returns an empty string when the file is fine. A failing stat means the path is gone; a
// different inode or device means another file now sits at the path. Otherwise the answer comes
// from the database's shared-memory check.
std::string SqliteStore::fileProblem() const
{
    struct stat info { };
    if (::stat(m_path.c_str(), &info) != 0)
        return "the database file " + m_path + " was deleted while serving";
    if (m_inode != 0 && (info.st_ino != m_inode || info.st_dev != m_device))
        return "the database file " + m_path + " was replaced while serving";
    return m_db.sharedMemoryProblem();
}

void SqliteStore::write(const std::function<void(Connection&)>& work)
{
    // Writing on into a deleted file would lose everything written from now on.
    if (auto problem = fileProblem(); !problem.empty())
        throw StoreUnavailable(problem);
    // A failure of any other kind leaves m_writeProblem as it was.
    try {
        m_db.transaction(work);
    } catch (const DatabaseError& e) {
        if (!isUnwritable(e.code()))
            throw;
        std::string why = std::string("the database cannot be written: ") + e.what();
        {
            std::lock_guard lock(m_problemMutex);
            m_writeProblem = why;
        }
        throw StoreUnavailable(why);
    }
    // Any successful write clears a remembered failure, so health() recovers without a restart.
    std::lock_guard lock(m_problemMutex);
    m_writeProblem.clear();
}

// Checks run in order: the file's identity, then the last failed write, then a trivial read of
// meta; the default StoreHealth means ok with no reason.
StoreHealth SqliteStore::health()
{
    if (auto problem = fileProblem(); !problem.empty())
        return {false, problem};
    {
        std::lock_guard lock(m_problemMutex);
        if (!m_writeProblem.empty())
            return {false, m_writeProblem};
    }
    try {
        m_db.withConnection([](Connection& c) { c.prepared("SELECT count(*) FROM meta").step(); });
    } catch (const std::exception& e) {
        return {false, std::string("the database cannot be read: ") + e.what()};
    }
    return {};
}

// Answers how many distinct valid macs in this batch were written, new or updated alike. For
// example, [A, A, B] with B at an invalid position stores A twice, with the later values winning,
// and answers 1. The upsert sets withheld back to 0, so an import makes its password the one
// answered again.
std::size_t SqliteStore::put(const std::vector<Hotspot>& hotspots)
{
    std::size_t stored = 0;
    write([&](Connection& c) {
        sqlite3* db = c.handle();
        // A bulk load touches the whole mac index and R*Tree; give it room for this batch.
        Database::exec(db, "PRAGMA cache_size=-262144");
        // The destructor also runs when the batch throws; it calls sqlite3_exec directly and
        // ignores the result, because a destructor must not throw.
        struct Restore {
            sqlite3* db;
            ~Restore() { sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr); }
        } restore{db};
        Statement& upsert =
            c.prepared("INSERT INTO hotspots(mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name)"
                       " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                       " ON CONFLICT(mac) DO UPDATE SET ssid = ?2, pwd = ?3, lat = ?4, lng = ?5, alt = ?6,"
                       " ishot = ?7, qid = ?8, display_name = ?9, withheld = 0"
                       " RETURNING id");
        // The R*Tree row is a box of zero size at the point, with the exact coordinates in the
        // auxiliary columns.
        Statement& position =
            c.prepared("INSERT OR REPLACE INTO hotspot_pos(id, minLat, maxLat, minLng, maxLng, lat, lng)"
                       " VALUES(?1, ?2, ?2, ?3, ?3, ?2, ?3)");
        std::unordered_set<std::string> seen; // a mac twice in one batch is stored once
        for (const auto& h : hotspots) {
            std::string mac = Hotspot::normaliseMac(h.mac);
            if (mac.empty() || !validPosition(h.lat, h.lng))
                continue;
            // Computed before the write, so a repeated mac is still written but not counted again.
            bool fresh = seen.insert(mac).second;
            upsert.reset();
            upsert.bind(1, mac).bind(2, h.ssid).bind(3, h.pwd).bind(4, h.lat).bind(5, h.lng);
            upsert.bind(6, h.alt).bind(7, h.ishot).bind(8, h.qid).bind(9, h.displayName);
            // With no returned id there is nothing to position, and the entry is not counted.
            if (!upsert.step())
                continue;
            std::int64_t id = upsert.columnInt(0);
            // Steps to the end so the RETURNING statement completes before the position insert
            // runs.
            while (upsert.step()) { }
            position.reset();
            position.bind(1, id).bind(2, h.lat).bind(3, h.lng);
            position.step();
            stored += fresh;
        }
        // A bulk load adds at least one change row per hotspot, so old changes are pruned in the
        // same transaction.
        SqliteShareBook::pruneChanges(c);
    });
    return stored;
}

// Counts withheld rows too, unlike the copy and the lookups.
std::int64_t SqliteStore::count()
{
    std::int64_t n = 0;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT count(*) FROM hotspots");
        if (s.step())
            n = s.columnInt(0);
    });
    return n;
}

// The newest sequence and all three callbacks read through the same connection, so the copy is
// brought to `seq` from what that connection sees. The lambdas capture c by reference and are
// valid only during m_copy.follow.
HotspotCopy::Followed SqliteStore::follow(Connection& c, HotspotCopy::Mode mode)
{
    Statement& latest = c.prepared(kLatestChange);
    const std::int64_t seq = latest.step() ? latest.columnInt(0) : 0;
    HotspotCopy::Source source;
    source.keptSince = [&](std::int64_t from) {
        Statement& oldest = c.prepared("SELECT coalesce(min(seq), 0) FROM hotspot_changes");
        // False means the log no longer holds every change after `from`, so the copy must load
        // everything. For example, followed 10 with the oldest kept change 15: 15 > 11, so changes
        // 11 to 14 are gone. An empty table gives 0, and so true.
        return !(oldest.step() && oldest.columnInt(0) > from + 1); // else the changes between were pruned
    };
    source.loadAll = [&](const std::function<void(std::int64_t, const Hotspot&)>& add) {
        Statement& all = c.prepared("SELECT id, mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name FROM hotspots"
                                    " WHERE withheld = 0");
        while (all.step())
            add(all.columnInt(0), hotspotFrom(all, 1));
    };
    // Covers the half-open range (from, to]. An id whose row is now missing or withheld gets no
    // hotspot, which the copy takes as a removal.
    source.changes = [&](std::int64_t from, std::int64_t to) {
        std::vector<HotspotCopy::Change> out;
        Statement& changed = c.prepared("SELECT DISTINCT id FROM hotspot_changes WHERE seq > ?1 AND seq <= ?2");
        Statement& row = c.prepared(kRow);
        changed.bind(1, from).bind(2, to);
        while (changed.step()) {
            HotspotCopy::Change change;
            change.id = changed.columnInt(0);
            row.reset();
            row.bind(1, change.id);
            if (row.step())
                change.hotspot = hotspotFrom(row, 0);
            out.push_back(std::move(change));
        }
        return out;
    };
    return m_copy.follow(seq, source, mode);
}

// Loads or catches up the copy at once, before requests arrive.
void SqliteStore::warm()
{
    m_db.readUnmapped([&](Connection& c) { follow(c, HotspotCopy::Mode::Now); });
}

// The newest sequence is read in its own statement; m_copy.state compares it with what the copy
// has followed.
CopyState SqliteStore::copyState()
{
    std::int64_t latest = 0;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared(kLatestChange);
        latest = s.step() ? s.columnInt(0) : 0;
    });
    return m_copy.state(latest);
}

// An empty limit, an invalid position, or a radius that is not positive (NaN included) answers
// nothing before touching the database.
std::vector<NearbyHit> SqliteStore::nearby(double lat, double lng, double radius, std::size_t limit)
{
    if (limit == 0 || !validPosition(lat, lng) || !(radius > 0.0))
        return {};
    // Most queries find nothing changed: one statement in its own implicit transaction
    // tells, and only a change costs the explicit read transaction that applies it. While
    // the copy is loaded whole, requests answer from the one held.
    bool changed = false;
    m_db.withConnection([&](Connection& c) {
        Statement& latest = c.prepared(kLatestChange);
        changed = latest.step() && latest.columnInt(0) > m_copy.followed();
    });
    // A catch-up is skipped while a whole reload runs and some copy is already held (followed() >=
    // 0). A request-mode follow may defer a large catch-up; that work then runs in the background
    // in Now mode, and this request answers from the copy as it stands.
    if (changed && !(m_copy.reloading() && m_copy.followed() >= 0)) {
        auto followed = HotspotCopy::Followed::Done;
        m_db.read([&](Connection& c) { followed = follow(c, HotspotCopy::Mode::Request); });
        if (followed == HotspotCopy::Followed::Deferred)
            m_copy.inBackground(
                [this] { m_db.readUnmapped([&](Connection& c) { follow(c, HotspotCopy::Mode::Now); }); });
    }
    return m_copy.nearby(lat, lng, radius, limit);
}

// Results are keyed by the mac as given, but looked up in normalised form. An input already
// answered is not looked up again, and withheld or unknown hotspots get no entry.
std::map<std::string, std::string> SqliteStore::passwordsFor(const std::vector<std::string>& macs)
{
    std::map<std::string, std::string> found;
    m_db.read([&](Connection& c) {
        Statement& s = c.prepared("SELECT pwd FROM hotspots WHERE mac = ?1 AND withheld = 0");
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

// Pages by mac: rows are ordered by mac and only those after afterMac are returned, so the next
// page passes the last mac of the previous one, and an empty afterMac starts from the first.
std::vector<Hotspot> SqliteStore::inBox(double south, double west, double north, double east,
                                        const std::string& afterMac, std::size_t limit)
{
    std::vector<Hotspot> found;
    m_db.read([&](Connection& c) {
        // The index's boxes are rounded outwards; the exact position decides.
        Statement& s = c.prepared("SELECT h.mac, h.ssid, h.pwd, h.lat, h.lng, h.alt, h.ishot, h.qid, h.display_name"
                                  " FROM hotspot_pos p JOIN hotspots h ON h.id = p.id"
                                  " WHERE p.maxLat >= ?1 AND p.minLat <= ?2 AND p.maxLng >= ?3 AND p.minLng <= ?4"
                                  " AND h.lat BETWEEN ?1 AND ?2 AND h.lng BETWEEN ?3 AND ?4 AND h.mac > ?5"
                                  " AND h.withheld = 0"
                                  " ORDER BY h.mac LIMIT ?6");
        s.bind(1, south).bind(2, north).bind(3, west).bind(4, east).bind(5, afterMac);
        s.bind(6, static_cast<std::int64_t>(limit));
        while (s.step())
            found.push_back(hotspotFrom(s, 0));
    });
    return found;
}

// Empty when the key was never set.
std::optional<std::string> SqliteStore::meta(const std::string& key)
{
    std::optional<std::string> value;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT value FROM meta WHERE key = ?1");
        s.bind(1, key);
        if (s.step())
            value = s.columnText(0);
    });
    return value;
}

void SqliteStore::setMeta(const std::string& key, const std::string& value)
{
    write([&](Connection& c) {
        Statement& s =
            c.prepared("INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
        s.bind(1, key).bind(2, value);
        s.step();
    });
}

// A new key for the same m2 replaces both the key and its issue time.
void SqliteStore::putKey(const std::string& m2, const std::string& key, double issuedAt)
{
    write([&](Connection& c) {
        Statement& s = c.prepared("INSERT INTO sign_keys(m2, key, issued_at) VALUES(?1, ?2, ?3)"
                                  " ON CONFLICT(m2) DO UPDATE SET key = ?2, issued_at = ?3");
        s.bind(1, m2).bind(2, key).bind(3, issuedAt);
        s.step();
    });
}

std::optional<StoredKey> SqliteStore::findKey(const std::string& m2)
{
    std::optional<StoredKey> found;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT key, issued_at FROM sign_keys WHERE m2 = ?1");
        s.bind(1, m2);
        if (s.step())
            found = StoredKey{s.columnText(0), s.columnDouble(1)};
    });
    return found;
}

// Strictly older than `time`; a key issued exactly then stays.
std::size_t SqliteStore::removeKeysIssuedBefore(double time)
{
    std::size_t removed = 0;
    write([&](Connection& c) {
        Statement& s = c.prepared("DELETE FROM sign_keys WHERE issued_at < ?1");
        s.bind(1, time);
        s.step();
        removed = static_cast<std::size_t>(sqlite3_changes(c.handle()));
    });
    return removed;
}

// Deletes the count minus cap oldest keys, ordered by issue time with m2 breaking ties. For
// example, 105 keys with cap 100 removes 5; at or under the cap, max(0, …) removes none.
std::size_t SqliteStore::trimKeys(std::size_t cap)
{
    std::size_t removed = 0;
    write([&](Connection& c) {
        Statement& s = c.prepared("DELETE FROM sign_keys WHERE m2 IN (SELECT m2 FROM sign_keys"
                                  " ORDER BY issued_at, m2 LIMIT max(0, (SELECT count(*) FROM sign_keys) - ?1))");
        s.bind(1, static_cast<std::int64_t>(cap));
        s.step();
        removed = static_cast<std::size_t>(sqlite3_changes(c.handle()));
    });
    return removed;
}

std::int64_t SqliteStore::keyCount()
{
    std::int64_t n = 0;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT count(*) FROM sign_keys");
        if (s.step())
            n = s.columnInt(0);
    });
    return n;
}

// Sizes are checked before any transaction. Inside it, the client's window is checked first, then
// the store's totals, then the row is inserted; an early return from the lambda commits without
// inserting and leaves the verdict set.
FeedbackVerdict SqliteStore::addFeedback(const Feedback& feedback, const std::string& client, double receivedAt,
                                         const FeedbackLimits& limits)
{
    if (!limits.fits(feedback))
        return FeedbackVerdict::TooLarge;
    const std::int64_t bytes = FeedbackLimits::recordBytes(feedback, client);
    FeedbackVerdict verdict = FeedbackVerdict::Stored;
    write([&](Connection& c) {
        Statement& recent = c.prepared("SELECT count(*) FROM feedback WHERE client = ?1 AND received_at > ?2");
        recent.bind(1, client).bind(2, receivedAt - limits.clientWindowSeconds);
        // With perClient 20 and a 3600-second window, 20 messages received after receivedAt − 3600
        // refuse the 21st; a message exactly at the window's start is not counted, because the
        // comparison is strict.
        if (recent.step() && recent.columnInt(0) >= limits.perClient) {
            verdict = FeedbackVerdict::ClientLimit;
            return;
        }
        Statement& total = c.prepared("SELECT count(*), coalesce(sum(bytes), 0) FROM feedback");
        if (total.step() &&
            (total.columnInt(0) >= limits.totalMessages || total.columnInt(1) + bytes > limits.totalBytes)) {
            verdict = FeedbackVerdict::StoreFull;
            return;
        }
        Statement& s = c.prepared("INSERT INTO feedback(received_at, content, gender, age_group, type, client, bytes)"
                                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind(1, receivedAt).bind(2, feedback.content).bind(3, feedback.gender).bind(4, feedback.ageGroup);
        s.bind(5, feedback.type).bind(6, client).bind(7, bytes);
        s.step();
    });
    return verdict;
}

// Ordered by id, so oldest first; the client address is not returned.
std::vector<Feedback> SqliteStore::allFeedback()
{
    std::vector<Feedback> out;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT content, gender, age_group, type FROM feedback ORDER BY id");
        while (s.step())
            out.push_back(Feedback{s.columnText(0), s.columnText(1), s.columnText(2), s.columnText(3)});
    });
    return out;
}

// The share book's checks and insert run in this one write transaction.
ShareOutcome SqliteStore::addShare(const Share& share, const ShareLimits& limits)
{
    ShareOutcome outcome;
    write([&](Connection& c) { outcome = SqliteShareBook::add(c, share, limits); });
    return outcome;
}

ReportVerdict SqliteStore::addReport(const std::string& mac, JoinResult result, const std::string& device,
                                     const ShareLimits& limits)
{
    ReportVerdict verdict = ReportVerdict::Applied;
    write([&](Connection& c) { verdict = SqliteShareBook::report(c, mac, result, device, limits); });
    return verdict;
}

// Reads through a plain connection, not a write transaction.
std::vector<ShareEntry> SqliteStore::sharesSince(double time)
{
    std::vector<ShareEntry> out;
    m_db.withConnection([&](Connection& c) { out = SqliteShareBook::since(c, time); });
    return out;
}

std::int64_t SqliteStore::shareCount()
{
    std::int64_t n = 0;
    m_db.withConnection([&](Connection& c) { n = SqliteShareBook::count(c); });
    return n;
}

std::size_t SqliteStore::banDevice(const std::string& device, double at)
{
    std::size_t withheld = 0;
    write([&](Connection& c) { withheld = SqliteShareBook::ban(c, device, at); });
    return withheld;
}

// Also goes through write(), so a replaced or deleted file refuses the removal.
bool SqliteStore::removeHotspot(const std::string& mac)
{
    bool removed = false;
    write([&](Connection& c) { removed = SqliteShareBook::remove(c, mac); });
    return removed;
}

std::int64_t SqliteStore::feedbackCount()
{
    std::int64_t n = 0;
    m_db.withConnection([&](Connection& c) {
        Statement& s = c.prepared("SELECT count(*) FROM feedback");
        if (s.step())
            n = s.columnInt(0);
    });
    return n;
}

} // namespace server
