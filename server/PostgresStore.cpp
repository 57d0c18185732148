/*
 * Implements the hotspot store on PostgreSQL with PostGIS. The constructor builds the pool with
 * the statements of this store, the follower and the share book, and runs migrate on its first
 * connection. nearby answers from the in-memory copy, which is loaded on first use and then kept
 * in step by the follower; other lookups query the database. Writes run in transactions and are
 * followed at once through followOwnWrite. Text PostgreSQL cannot store is skipped or refused
 * before any statement runs.
 */
#include "server/PostgresStore.h"

#include "server/PostgresShareBook.h"
#include "server/RoundTripNumber.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace server {

namespace {

// migrate applies each step above the stored version. For example, a database at 2 gets only the
// share book's step and then records 3.
constexpr int kPostgresSchema = 3;
// Advisory lock keys: the schema migration, the feedback limits' check-and-insert, and
// batches of hotspots (two instances importing overlapping batches at once would
// otherwise wait on each other's rows in opposite orders).
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7236104501)";
constexpr const char* kFeedbackLock = "SELECT pg_advisory_xact_lock(7236104502)";
constexpr const char* kPutLock = "SELECT pg_advisory_xact_lock(7236104503)";

// Statement names and texts, prepared on every connection once.
const PgPool::Statements& ownStatements()
{
    // put unpacks nine parallel arrays into rows, and ON CONFLICT updates an existing mac and
    // makes it answer again. In in_box, ST_MakePoint takes longitude first. The mac > $8 test in
    // byte order, with the matching ORDER BY, lets a caller page by passing the last mac it
    // received.
    static const PgPool::Statements list = {
        {"put",
         "INSERT INTO hotspots(mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name, pos)"
         " SELECT m, s, p, la, ln, a, h, q, d, ST_SetSRID(ST_MakePoint(ln, la), 4326)::geography"
         " FROM unnest($1::text[], $2::text[], $3::text[], $4::float8[], $5::float8[], $6::text[], $7::text[],"
         " $8::text[], $9::text[]) AS t(m, s, p, la, ln, a, h, q, d)"
         " ON CONFLICT (mac) DO UPDATE SET ssid = excluded.ssid, pwd = excluded.pwd, lat = excluded.lat,"
         " lng = excluded.lng, alt = excluded.alt, ishot = excluded.ishot, qid = excluded.qid,"
         " display_name = excluded.display_name, pos = excluded.pos, withheld = 0"},
        {"count", "SELECT count(*) FROM hotspots"},
        {"password", "SELECT pwd FROM hotspots WHERE mac = $1 AND withheld = 0"},
        // A circle around the box finds the candidates through the index; the box decides.
        {"in_box",
         "SELECT mac, ssid, pwd, lat, lng, alt, ishot, qid, display_name FROM hotspots"
         " WHERE ST_DWithin(pos, ST_SetSRID(ST_MakePoint($2::float8, $1::float8), 4326)::geography, $3::float8,"
         " false) AND lat BETWEEN $4::float8 AND $5::float8 AND lng BETWEEN $6::float8 AND $7::float8"
         " AND mac COLLATE \"C\" > $8 AND withheld = 0 ORDER BY mac COLLATE \"C\" LIMIT $9::bigint"},
        {"meta", "SELECT value FROM meta WHERE key = $1"},
        {"set_meta", "INSERT INTO meta(key, value) VALUES($1, $2) ON CONFLICT (key) DO UPDATE SET value = $2"},
        {"put_key",
         "INSERT INTO sign_keys(m2, key, issued_at) VALUES($1, $2, $3::float8)"
         " ON CONFLICT (m2) DO UPDATE SET key = $2, issued_at = $3::float8"},
        {"find_key", "SELECT key, issued_at FROM sign_keys WHERE m2 = $1"},
        {"expire_keys", "DELETE FROM sign_keys WHERE issued_at < $1::float8"},
        {"trim_keys",
         "DELETE FROM sign_keys WHERE m2 IN (SELECT m2 FROM sign_keys ORDER BY issued_at, m2"
         " LIMIT greatest(0, (SELECT count(*) FROM sign_keys) - $1::bigint))"},
        {"key_count", "SELECT count(*) FROM sign_keys"},
        {"client_feedback", "SELECT count(*) FROM feedback WHERE client = $1 AND received_at > $2::float8"},
        // Lengths come from the values' headers: a long message is not read to be counted.
        {"total_feedback",
         "SELECT count(*), coalesce(sum(octet_length(content) + octet_length(gender) + octet_length(age_group)"
         " + octet_length(type) + octet_length(client)), 0) FROM feedback"},
        {"add_feedback",
         "INSERT INTO feedback(received_at, content, gender, age_group, type, client)"
         " VALUES($1::float8, $2, $3, $4, $5, $6)"},
        {"all_feedback", "SELECT content, gender, age_group, type FROM feedback ORDER BY id"},
        {"feedback_count", "SELECT count(*) FROM feedback"},
        {"read_only", "SELECT current_setting('transaction_read_only')"},
    };
    return list;
}

PgPool::Statements statements()
{
    PgPool::Statements all = ownStatements();
    const auto& follower = PostgresFollower::statements();
    // All three lists are prepared on every connection, so their names must differ; PostgreSQL
    // refuses a second prepared statement of the same name.
    all.insert(all.end(), follower.begin(), follower.end());
    const auto& shares = PostgresShareBook::statements();
    all.insert(all.end(), shares.begin(), shares.end());
    return all;
}

// An element of an array literal: quoted, with its quotes and backslashes escaped.
void appendElement(std::string& array, const std::string& value)
{
    // Arrays start as "{", so a size over 1 means an element is already there and needs a comma
    // before it. Appending a"b then c gives {"a\"b","c".
    array += array.size() > 1 ? ",\"" : "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            array.push_back('\\');
        array.push_back(c);
    }
    array.push_back('"');
}

// PostgreSQL text holds neither NUL nor malformed UTF-8.
bool storableText(const std::string& text)
{
    // Walks UTF-8 sequences. The lead byte gives 0 to 3 continuation bytes, or 9 when it fits no
    // pattern, which fails. Each continuation byte must be 10xxxxxx and lie inside the string. For
    // C3 A9 the lead gives 1 and A9 passes; a lone C3 at the end fails because i + 1 reaches the
    // size.
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// migrate is the pool's set-up, so the tables exist before statements naming them are prepared.
PostgresStore::PostgresStore(const std::string& url, std::size_t connections)
    : m_pool(url, connections, statements(), &PostgresStore::migrate)
    , m_follower(m_pool, m_copy)
{
}

PostgresStore::~PostgresStore()
{
    // The follower thread, which follows into m_copy, is stopped before the copy's background
    // work.
    m_follower.stop();
    m_copy.stopBackground();
}

void PostgresStore::migrate(PgConnection& c)
{
    // The whole migration is one transaction under an advisory lock: instances starting
    // together wait for each other, and one interrupted half-way leaves nothing behind.
    c.exec("BEGIN");
    try {
        c.exec(kSchemaLock);
        // A lost connection keeps its StoreUnavailable, so callers still see an outage. Any other
        // failure to create PostGIS becomes a message saying how to install it.
        try {
            c.exec("CREATE EXTENSION IF NOT EXISTS postgis");
        } catch (const StoreUnavailable&) {
            throw;
        } catch (const StoreError& e) {
            throw StoreError(std::string("PostGIS is not available in this database (") + e.what() +
                             "); as a superuser, run: CREATE EXTENSION postgis;");
        }
        c.exec("CREATE TABLE IF NOT EXISTS lingdu_schema(version integer NOT NULL)");
        PgResult version = c.exec("SELECT max(version) FROM lingdu_schema");
        // max(version) of an empty table is NULL, which reads as empty text, so a fresh database
        // counts as version 0.
        int current = version.rows() && !version.text(0, 0).empty() ? static_cast<int>(version.integer(0, 0)) : 0;
        // A schema newer than this code knows is refused rather than used.
        if (current > kPostgresSchema)
            throw StoreError("the database was made by a newer lingdu-service (schema " + std::to_string(current) +
                             ")");
        if (current < 1) {
            c.exec("CREATE TABLE hotspots("
                   " id bigserial PRIMARY KEY,"
                   " mac text NOT NULL UNIQUE,"
                   " ssid text NOT NULL,"
                   " pwd text NOT NULL,"
                   " lat double precision NOT NULL,"
                   " lng double precision NOT NULL,"
                   " alt text NOT NULL DEFAULT '',"
                   " ishot text NOT NULL DEFAULT '0',"
                   " qid text NOT NULL DEFAULT '0',"
                   " display_name text NOT NULL DEFAULT '',"
                   " pos geography(Point, 4326) NOT NULL)");
            c.exec("CREATE INDEX hotspots_by_position ON hotspots USING gist(pos)");
            c.exec("CREATE TABLE meta(key text PRIMARY KEY, value text NOT NULL)");
            c.exec(
                "CREATE TABLE sign_keys(m2 text PRIMARY KEY, key text NOT NULL, issued_at double precision NOT NULL)");
            c.exec("CREATE INDEX sign_keys_by_age ON sign_keys(issued_at, m2)");
            c.exec("CREATE TABLE feedback(id bigserial PRIMARY KEY, received_at double precision NOT NULL,"
                   " content text NOT NULL, gender text NOT NULL, age_group text NOT NULL, type text NOT NULL,"
                   " client text NOT NULL DEFAULT '')");
            c.exec("CREATE INDEX feedback_by_client ON feedback(client, received_at)");
        }
        if (current < 2)
            PostgresFollower::migrate(c);
        if (current < 3)
            PostgresShareBook::migrate(c);
        if (current < kPostgresSchema) {
            // The single version row is replaced inside the same transaction as the steps, so it
            // never claims a step that rolled back.
            c.exec("DELETE FROM lingdu_schema");
            c.exec(("INSERT INTO lingdu_schema(version) VALUES(" + std::to_string(kPostgresSchema) + ")").c_str());
        }
        c.exec("COMMIT");
    } catch (...) {
        if (!c.broken())
            PQclear(PQexec(c.handle(), "ROLLBACK"));
        throw;
    }
}

StoreHealth PostgresStore::health()
{
    try {
        bool readOnly = false;
        // transaction_read_only reads "on" on a server that accepts no writes, as a standby does;
        // writes would fail there.
        m_pool.with([&](PgConnection& c) { readOnly = c.run("read_only", {}).text(0, 0) == "on"; });
        if (readOnly)
            return {false, "PostgreSQL at " + m_pool.where() + " is read-only"};
    } catch (const std::exception& e) {
        // Connection failures and query errors alike become an unhealthy result carrying their
        // message.
        return {false, e.what()};
    }
    return {};
}

std::size_t PostgresStore::put(const std::vector<Hotspot>& hotspots)
{
    // One row per mac in a batch (the last wins, as one by one would), else the upsert
    // would meet the same row twice.
    std::unordered_map<std::string, std::size_t> last;
    std::vector<std::pair<std::string, const Hotspot*>> rows;
    for (const auto& h : hotspots) {
        std::string mac = Hotspot::normaliseMac(h.mac);
        // Rows without a usable mac or position, or with text PostgreSQL cannot store, are dropped
        // without notice and not counted.
        if (mac.empty() || !validPosition(h.lat, h.lng))
            continue;
        if (!storableText(h.ssid) || !storableText(h.pwd) || !storableText(h.alt) || !storableText(h.ishot) ||
            !storableText(h.qid) || !storableText(h.displayName))
            continue;
        // The map points each mac at its slot in rows; a repeat swaps the hotspot but keeps the
        // slot. For example, [A1, B, A2] gives rows (A, A2) and (B, B).
        auto [it, fresh] = last.emplace(mac, rows.size());
        if (fresh)
            rows.emplace_back(mac, &h);
        else
            rows[it->second].second = &h;
    }
    if (rows.empty())
        return 0;
    // Nine array literals, one for each parameter of put, each begun with its opening brace.
    std::vector<std::string> arrays(9, "{");
    for (const auto& [mac, h] : rows) {
        appendElement(arrays[0], mac);
        appendElement(arrays[1], h->ssid);
        appendElement(arrays[2], h->pwd);
        // Numbers go in unquoted, as roundTripNumber writes them.
        arrays[3] += (arrays[3].size() > 1 ? "," : "") + roundTripNumber(h->lat);
        arrays[4] += (arrays[4].size() > 1 ? "," : "") + roundTripNumber(h->lng);
        appendElement(arrays[5], h->alt);
        appendElement(arrays[6], h->ishot);
        appendElement(arrays[7], h->qid);
        appendElement(arrays[8], h->displayName);
    }
    for (auto& a : arrays)
        a += "}";
    std::size_t stored = 0;
    m_pool.transaction([&](PgConnection& c) {
        c.exec("SET LOCAL statement_timeout = '300s'"); // a large batch may take longer than a request
        // Taken after the time-out is set, so the longer limit also covers waiting for the lock.
        c.exec(kPutLock);
        // Updated rows count along with inserted ones, so re-putting existing macs still counts
        // them.
        stored = c.run("put", arrays).affected();
        PostgresFollower::prune(c);
    });
    // Runs after COMMIT, so the follow sees this batch.
    followOwnWrite();
    return stored;
}

std::int64_t PostgresStore::count()
{
    std::int64_t n = 0;
    m_pool.with([&](PgConnection& c) { n = c.run("count", {}).integer(0, 0); });
    return n;
}

void PostgresStore::warm()
{
    // Loads the copy on the calling thread before the listener starts; start does nothing when the
    // thread is already running.
    m_follower.follow(HotspotCopy::Mode::Now);
    m_follower.start();
}

// The latest change number is read from the database on every call.
CopyState PostgresStore::copyState() { return m_copy.state(m_follower.latest()); }

std::vector<NearbyHit> PostgresStore::nearby(double lat, double lng, double radius, std::size_t limit)
{
    // The negated comparison also refuses a NaN radius.
    if (limit == 0 || !validPosition(lat, lng) || !(radius > 0.0))
        return {};
    // Loaded on first use; from then on the follower's thread keeps it in step, and a
    // request costs no statement at all.
    if (m_copy.followed() < 0)
        warm();
    return m_copy.nearby(lat, lng, radius, limit);
}

std::map<std::string, std::string> PostgresStore::passwordsFor(const std::vector<std::string>& macs)
{
    std::map<std::string, std::string> found;
    m_pool.with([&](PgConnection& c) {
        for (const auto& mac : macs) {
            std::string key = Hotspot::normaliseMac(mac);
            // Results are keyed by the mac as the caller wrote it, while the query uses its
            // normalised form. A mac already answered is not queried again, and withheld rows give
            // nothing.
            if (key.empty() || found.count(mac))
                continue;
            PgResult r = c.run("password", {key});
            if (r.rows())
                found[mac] = r.text(0, 0);
        }
    });
    return found;
}

std::vector<Hotspot> PostgresStore::inBox(double south, double west, double north, double east,
                                          const std::string& afterMac, std::size_t limit)
{
    std::vector<Hotspot> found;
    if (limit == 0 || !validPosition(south, west) || !validPosition(north, east) || south > north || west > east ||
        !storableText(afterMac))
        return found;
    // Middle of the box, the centre of the search circle.
    const double midLat = (south + north) / 2, midLng = (west + east) / 2;
    // The farthest point of the box from its middle lies on its edge; sampled edges and a
    // margin give a circle that holds it. Wide boxes take the whole globe.
    double radius = 2.1e7;
    // Boxes wider than 90 degrees either way keep the globe-wide radius.
    if (north - south <= 90 && east - west <= 90) {
        double farthest = 0;
        constexpr int kSteps = 16;
        // i runs from 0 to 16, giving 17 samples per edge with the corners included. The largest
        // distance gets 5% plus 1000 added, so the circle also holds points between samples.
        for (int i = 0; i <= kSteps; ++i) {
            double lat = south + (north - south) * i / kSteps;
            double lng = west + (east - west) * i / kSteps;
            const std::pair<double, double> edge[] = {{lat, west}, {lat, east}, {south, lng}, {north, lng}};
            for (auto [a, b] : edge)
                farthest = std::max(farthest, sphereDistance(midLat, midLng, a, b));
        }
        radius = farthest * 1.05 + 1000;
    }
    m_pool.with([&](PgConnection& c) {
        // Order follows in_box: middle latitude and longitude, radius, the box's south, north,
        // west and east, then the paging mac and the limit.
        PgResult rows = c.run("in_box",
                              {roundTripNumber(midLat), roundTripNumber(midLng), roundTripNumber(radius),
                               roundTripNumber(south), roundTripNumber(north), roundTripNumber(west),
                               roundTripNumber(east), afterMac, std::to_string(limit)});
        for (int r = 0; r < rows.rows(); ++r)
            found.push_back(PostgresFollower::hotspotFrom(rows, r, 0));
    });
    return found;
}

std::optional<std::string> PostgresStore::meta(const std::string& key)
{
    std::optional<std::string> value;
    // A key PostgreSQL cannot store cannot be stored either, so the lookup answers nothing without
    // a query.
    if (!storableText(key))
        return value;
    m_pool.with([&](PgConnection& c) {
        PgResult r = c.run("meta", {key});
        if (r.rows())
            value = r.text(0, 0);
    });
    return value;
}

void PostgresStore::setMeta(const std::string& key, const std::string& value)
{
    // Writes refuse unstorable text with an error, where the lookups above just answer nothing.
    if (!storableText(key) || !storableText(value))
        throw StoreError("meta values must be UTF-8 text");
    m_pool.with([&](PgConnection& c) { c.run("set_meta", {key, value}); });
}

void PostgresStore::putKey(const std::string& m2, const std::string& key, double issuedAt)
{
    // A later key for the same m2 replaces the earlier key and its time.
    m_pool.with([&](PgConnection& c) { c.run("put_key", {m2, key, roundTripNumber(issuedAt)}); });
}

std::optional<StoredKey> PostgresStore::findKey(const std::string& m2)
{
    std::optional<StoredKey> found;
    if (!storableText(m2))
        return found;
    m_pool.with([&](PgConnection& c) {
        PgResult r = c.run("find_key", {m2});
        if (r.rows())
            found = StoredKey{r.text(0, 0), r.number(0, 1)};
    });
    return found;
}

std::size_t PostgresStore::removeKeysIssuedBefore(double time)
{
    std::size_t removed = 0;
    // Strictly before: a key issued exactly at `time` stays.
    m_pool.with([&](PgConnection& c) { removed = c.run("expire_keys", {roundTripNumber(time)}).affected(); });
    return removed;
}

std::size_t PostgresStore::trimKeys(std::size_t cap)
{
    std::size_t removed = 0;
    // Deletes the oldest keys by issued_at, ties broken by m2, down to cap. For example, 120 keys
    // with a cap of 100 lose 20, and greatest(0, …) keeps the LIMIT at 0 when under the cap.
    m_pool.with([&](PgConnection& c) { removed = c.run("trim_keys", {std::to_string(cap)}).affected(); });
    return removed;
}

std::int64_t PostgresStore::keyCount()
{
    std::int64_t n = 0;
    m_pool.with([&](PgConnection& c) { n = c.run("key_count", {}).integer(0, 0); });
    return n;
}

FeedbackVerdict PostgresStore::addFeedback(const Feedback& feedback, const std::string& client, double receivedAt,
                                           const FeedbackLimits& limits)
{
    // Size is checked before text, so an oversized message is TooLarge even when it is not UTF-8.
    if (!limits.fits(feedback))
        return FeedbackVerdict::TooLarge;
    for (const auto* text : {&feedback.content, &feedback.gender, &feedback.ageGroup, &feedback.type, &client})
        if (!storableText(*text))
            throw StoreError("feedback must be UTF-8 text");
    FeedbackVerdict verdict = FeedbackVerdict::Stored;
    m_pool.transaction([&](PgConnection& c) {
        // Serialises the limit checks with the insert across instances, so two requests cannot
        // both take the last free slot.
        c.exec(kFeedbackLock);
        // Only messages strictly after receivedAt minus clientWindowSeconds count against the
        // client.
        if (c.run("client_feedback", {client, roundTripNumber(receivedAt - limits.clientWindowSeconds)})
                .integer(0, 0) >= limits.perClient) {
            verdict = FeedbackVerdict::ClientLimit;
            return;
        }
        PgResult total = c.run("total_feedback", {});
        // Either total can fill the store. With 999900 bytes stored, a 200-byte record and a limit
        // of 1000000, the sum of 1000100 exceeds it and gives StoreFull.
        if (total.integer(0, 0) >= limits.totalMessages ||
            total.integer(0, 1) + FeedbackLimits::recordBytes(feedback, client) > limits.totalBytes) {
            verdict = FeedbackVerdict::StoreFull;
            return;
        }
        c.run(
            "add_feedback",
            {roundTripNumber(receivedAt), feedback.content, feedback.gender, feedback.ageGroup, feedback.type, client});
    });
    return verdict;
}

// Skipped until the copy is loaded; the first nearby then loads everything, this write included.
void PostgresStore::followOwnWrite()
{
    // This instance's own writes are in its next answer; others' come by notification.
    if (m_copy.followed() >= 0)
        m_follower.follow(HotspotCopy::Mode::Now);
}

ShareOutcome PostgresStore::addShare(const Share& share, const ShareLimits& limits)
{
    // The share's transaction has committed by here, so the follow that comes next sees it.
    auto outcome = PostgresShareBook::add(m_pool, share, limits);
    followOwnWrite();
    return outcome;
}

ReportVerdict PostgresStore::addReport(const std::string& mac, JoinResult result, const std::string& device,
                                       const ShareLimits& limits)
{
    auto verdict = PostgresShareBook::report(m_pool, mac, result, device, limits);
    followOwnWrite();
    return verdict;
}

std::vector<ShareEntry> PostgresStore::sharesSince(double time) { return PostgresShareBook::since(m_pool, time); }

std::int64_t PostgresStore::shareCount() { return PostgresShareBook::count(m_pool); }

std::size_t PostgresStore::banDevice(const std::string& device, double at)
{
    // Bans can withhold passwords on many macs; following at once makes this instance stop
    // answering them immediately.
    auto withheld = PostgresShareBook::ban(m_pool, device, at);
    followOwnWrite();
    return withheld;
}

bool PostgresStore::removeHotspot(const std::string& mac)
{
    // The deletion is followed even when nothing was removed; the follow then simply finds no
    // change.
    bool removed = PostgresShareBook::remove(m_pool, mac);
    followOwnWrite();
    return removed;
}

std::vector<Feedback> PostgresStore::allFeedback()
{
    std::vector<Feedback> out;
    m_pool.with([&](PgConnection& c) {
        // Feedback comes back in insertion order.
        PgResult r = c.run("all_feedback", {});
        for (int i = 0; i < r.rows(); ++i)
            out.push_back(Feedback{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    });
    return out;
}

std::int64_t PostgresStore::feedbackCount()
{
    std::int64_t n = 0;
    m_pool.with([&](PgConnection& c) { n = c.run("feedback_count", {}).integer(0, 0); });
    return n;
}

} // namespace server
