/*
 * Records shares, join reports and bans in PostgreSQL and turns them into what each hotspot row
 * answers. Every writing operation takes one advisory lock inside its pool transaction, and an
 * early return commits a transaction that wrote nothing. hotspot_passwords keeps a BSSID's
 * passwords with a rising shared_seq. refresh picks the newest one that is neither reported out
 * nor shared only by banned devices. It writes that password, or withheld, plus the count of
 * sharing devices into the hotspots row, then prunes the change table.
 */
#include "server/PostgresShareBook.h"

#include "server/PostgresFollower.h"
#include "server/RoundTripNumber.h"

#include <cstdio>

namespace server {

namespace {

// Held until the transaction ends, so two instances cannot both pass a limit check and then both
// insert.
constexpr const char* kShareLock = "SELECT pg_advisory_xact_lock(7236104505)";

bool banned(PgConnection& c, const std::string& device) { return c.run("share_banned", {device}).rows() > 0; }

} // namespace

// Three columns on hotspots carry what the row answers. Passwords are keyed by (mac, pwd), reports
// by (mac, pwd, device) so a device counts once, and bans by device.
void PostgresShareBook::migrate(PgConnection& c)
{
    // What a hotspot answers rides in its row; the shares are kept whole (for the limits,
    // bans and the operator's listing), the passwords of a BSSID once each.
    c.exec("ALTER TABLE hotspots ADD COLUMN withheld integer NOT NULL DEFAULT 0,"
           " ADD COLUMN sharetimes bigint NOT NULL DEFAULT 0, ADD COLUMN shareable text NOT NULL DEFAULT '0'");
    c.exec("CREATE TABLE shares(id bigserial PRIMARY KEY, shared_at double precision NOT NULL, mac text NOT NULL,"
           " ssid text NOT NULL, pwd text NOT NULL, security text NOT NULL, device text NOT NULL,"
           " lat double precision NOT NULL, lng double precision NOT NULL)");
    c.exec("CREATE INDEX shares_by_device ON shares(device, shared_at)");
    c.exec("CREATE INDEX shares_by_mac ON shares(mac, shared_at)");
    c.exec("CREATE INDEX shares_by_time ON shares(shared_at)");
    c.exec("CREATE TABLE hotspot_passwords(mac text NOT NULL, pwd text NOT NULL, ssid text NOT NULL,"
           " security text NOT NULL, shared_seq bigint NOT NULL, reported_out integer NOT NULL DEFAULT 0,"
           " sharers_banned integer NOT NULL DEFAULT 0, PRIMARY KEY(mac, pwd))");
    c.exec("CREATE TABLE password_reports(mac text NOT NULL, pwd text NOT NULL, device text NOT NULL,"
           " PRIMARY KEY(mac, pwd, device))");
    c.exec("CREATE TABLE banned_devices(device text PRIMARY KEY, banned_at double precision NOT NULL)");
}

const PgPool::Statements& PostgresShareBook::statements()
{
    // share_adopt enters the hotspot's current password with the next shared_seq unless that (mac,
    // pwd) is already present. share_password does the same for a shared password. On a repeat it
    // moves the password to the newest seq and clears its marks: with seqs 1 and 2, resharing the
    // first gives it 3. share_reported_out marks a password once its distinct reports reach $3.
    static const PgPool::Statements list = {
        {"share_banned", "SELECT 1 FROM banned_devices WHERE device = $1"},
        {"shares_by_device", "SELECT count(*) FROM shares WHERE device = $1 AND shared_at > $2::float8"},
        {"shares_by_mac", "SELECT count(*) FROM shares WHERE mac = $1 AND shared_at > $2::float8"},
        {"share_insert",
         "INSERT INTO shares(shared_at, mac, ssid, pwd, security, device, lat, lng)"
         " VALUES($1::float8, $2, $3, $4, $5, $6, $7::float8, $8::float8)"},
        {"share_hotspot", "SELECT id, pwd FROM hotspots WHERE mac = $1"},
        {"share_new_hotspot",
         "INSERT INTO hotspots(mac, ssid, pwd, lat, lng, pos) VALUES($1, $2, $3, $4::float8, $5::float8,"
         " ST_SetSRID(ST_MakePoint($5::float8, $4::float8), 4326)::geography)"},
        {"share_adopt",
         "INSERT INTO hotspot_passwords(mac, pwd, ssid, security, shared_seq)"
         " SELECT mac, pwd, ssid, '', (SELECT coalesce(max(shared_seq), 0) + 1 FROM hotspot_passwords"
         " WHERE mac = $1) FROM hotspots WHERE mac = $1 ON CONFLICT (mac, pwd) DO NOTHING"},
        {"share_password",
         "INSERT INTO hotspot_passwords(mac, pwd, ssid, security, shared_seq)"
         " VALUES($1, $2, $3, $4, (SELECT coalesce(max(shared_seq), 0) + 1 FROM hotspot_passwords WHERE mac = $1))"
         " ON CONFLICT (mac, pwd) DO UPDATE SET ssid = excluded.ssid, security = excluded.security,"
         " shared_seq = excluded.shared_seq, reported_out = 0, sharers_banned = 0"},
        {"share_clear_reports", "DELETE FROM password_reports WHERE mac = $1 AND pwd = $2"},
        {"share_joined", "UPDATE hotspot_passwords SET reported_out = 0 WHERE mac = $1 AND pwd = $2"},
        {"share_wrong", "INSERT INTO password_reports(mac, pwd, device) VALUES($1, $2, $3) ON CONFLICT DO NOTHING"},
        {"share_reported_out",
         "UPDATE hotspot_passwords SET reported_out = 1 WHERE mac = $1 AND pwd = $2"
         " AND (SELECT count(*) FROM password_reports WHERE mac = $1 AND pwd = $2) >= $3::bigint"},
        {"share_sharers", "SELECT count(DISTINCT device) FROM shares WHERE mac = $1"},
        {"share_answerable",
         "SELECT pwd, ssid FROM hotspot_passwords WHERE mac = $1 AND reported_out = 0 AND sharers_banned = 0"
         " ORDER BY shared_seq DESC LIMIT 1"},
        // Only a real change touches the row: every change is a copy's work on every instance.
        {"share_answer",
         "UPDATE hotspots SET pwd = $2, ssid = $3, withheld = 0, sharetimes = $4::bigint,"
         " shareable = CASE WHEN $4::bigint > 0 THEN '1' ELSE shareable END"
         " WHERE mac = $1 AND (pwd <> $2 OR ssid <> $3 OR withheld <> 0 OR sharetimes <> $4::bigint"
         " OR ($4::bigint > 0 AND shareable <> '1'))"},
        {"share_withhold",
         "UPDATE hotspots SET withheld = 1, sharetimes = $2::bigint,"
         " shareable = CASE WHEN $2::bigint > 0 THEN '1' ELSE shareable END"
         " WHERE mac = $1 AND (withheld <> 1 OR sharetimes <> $2::bigint OR ($2::bigint > 0 AND shareable <> '1'))"},
        {"share_stored", "SELECT ssid, sharetimes FROM hotspots WHERE mac = $1"},
        {"share_ban",
         "INSERT INTO banned_devices(device, banned_at) VALUES($1, $2::float8) ON CONFLICT (device) DO NOTHING"},
        {"share_banned_macs", "SELECT DISTINCT mac FROM shares WHERE device = $1"},
        // Passwords the device shared that no device still in good standing shared too.
        {"share_ban_passwords",
         "UPDATE hotspot_passwords p SET sharers_banned = 1 WHERE sharers_banned = 0"
         " AND EXISTS (SELECT 1 FROM shares s WHERE s.mac = p.mac AND s.pwd = p.pwd AND s.device = $1)"
         " AND NOT EXISTS (SELECT 1 FROM shares s WHERE s.mac = p.mac AND s.pwd = p.pwd"
         " AND s.device NOT IN (SELECT device FROM banned_devices))"},
        {"share_remove_hotspot", "DELETE FROM hotspots WHERE mac = $1"},
        {"share_remove_passwords", "DELETE FROM hotspot_passwords WHERE mac = $1"},
        {"share_remove_reports", "DELETE FROM password_reports WHERE mac = $1"},
        {"share_remove_shares", "DELETE FROM shares WHERE mac = $1"},
        {"shares_since", "SELECT shared_at, mac, ssid, device FROM shares WHERE shared_at >= $1::float8 ORDER BY id"},
        {"share_count", "SELECT count(*) FROM shares"},
    };
    return list;
}

void PostgresShareBook::refresh(PgConnection& c, const std::string& mac)
{
    // The number of distinct devices that ever shared this mac, kept as text and passed straight
    // on as sharetimes.
    const std::string devices = c.run("share_sharers", {mac}).text(0, 0);
    PgResult answerable = c.run("share_answerable", {mac});
    // The newest usable password is answered. With none left the row is withheld but keeps its
    // last pwd and ssid.
    if (answerable.rows() > 0)
        c.run("share_answer", {mac, answerable.text(0, 0), answerable.text(0, 1), devices});
    else
        c.run("share_withhold", {mac, devices});
    PostgresFollower::prune(c);
}

ShareOutcome PostgresShareBook::add(PgPool& pool, const Share& share, const ShareLimits& limits)
{
    ShareOutcome outcome;
    pool.transaction([&](PgConnection& c) {
        c.exec(kShareLock);
        if (banned(c, share.device)) {
            outcome.verdict = ShareVerdict::Banned;
            return;
        }
        // The window counts shares strictly after at minus windowSeconds. At 10000 with a 3600 s
        // window, a share at 6400.5 counts and one at 6400 does not.
        const std::string from = roundTripNumber(share.at - limits.windowSeconds);
        // Reaching either limit refuses the share before anything is written: a device at
        // perDevice shares in the window, or a BSSID at perBssid.
        if (c.run("shares_by_device", {share.device, from}).integer(0, 0) >= limits.perDevice ||
            c.run("shares_by_mac", {share.mac, from}).integer(0, 0) >= limits.perBssid) {
            outcome.verdict = ShareVerdict::TooMany;
            return;
        }
        c.run("share_insert",
              {roundTripNumber(share.at), share.mac, share.ssid, share.pwd, share.security, share.device,
               roundTripNumber(share.lat), roundTripNumber(share.lng)});
        // An existing hotspot's current password is adopted first, so it stays in the ledger below
        // the new one. An unknown BSSID gets a new row answering the shared password.
        if (c.run("share_hotspot", {share.mac}).rows() > 0)
            c.run("share_adopt", {share.mac});
        else
            c.run("share_new_hotspot",
                  {share.mac, share.ssid, share.pwd, roundTripNumber(share.lat), roundTripNumber(share.lng)});
        // Runs after the adoption so this password gets the highest shared_seq, even when it
        // equals the one just adopted.
        c.run("share_password", {share.mac, share.pwd, share.ssid, share.security});
        // A fresh share wipes earlier wrong-password reports against this password.
        c.run("share_clear_reports", {share.mac, share.pwd});
        refresh(c, share.mac);
        // Read after refresh, so the outcome shows the row as it now answers.
        PgResult stored = c.run("share_stored", {share.mac});
        if (stored.rows() > 0) {
            outcome.ssid = stored.text(0, 0);
            outcome.sharetimes = stored.integer(0, 1);
        }
    });
    return outcome;
}

ReportVerdict PostgresShareBook::report(PgPool& pool, const std::string& mac, JoinResult result,
                                        const std::string& device, const ShareLimits& limits)
{
    ReportVerdict verdict = ReportVerdict::Applied;
    pool.transaction([&](PgConnection& c) {
        c.exec(kShareLock);
        if (banned(c, device)) {
            verdict = ReportVerdict::Banned;
            return;
        }
        PgResult hotspot = c.run("share_hotspot", {mac});
        if (hotspot.rows() == 0) {
            verdict = ReportVerdict::UnknownHotspot;
            return;
        }
        // A failed join writes nothing, not even an adoption.
        if (result == JoinResult::Failed)
            return; // says nothing about the password
        // The report concerns the password the row holds now; share_withhold leaves that in place.
        const std::string pwd = hotspot.text(0, 1);
        // Makes sure the ledger row exists before its reports or marks are updated.
        c.run("share_adopt", {mac});
        if (result == JoinResult::Joined) {
            c.run("share_clear_reports", {mac, pwd});
            c.run("share_joined", {mac, pwd});
        } else {
            // Each device reports once per password. With withholdingReports at 3, the third
            // distinct device marks the password out, and refresh then answers an older usable one
            // or withholds.
            c.run("share_wrong", {mac, pwd, device});
            c.run("share_reported_out", {mac, pwd, std::to_string(limits.withholdingReports)});
        }
        refresh(c, mac);
    });
    return verdict;
}

std::size_t PostgresShareBook::ban(PgPool& pool, const std::string& device, double at)
{
    std::size_t withheld = 0;
    pool.transaction([&](PgConnection& c) {
        c.exec(kShareLock);
        // The ban is inserted first, so share_ban_passwords no longer treats this device as one in
        // good standing. A repeat ban keeps the first banned_at.
        c.run("share_ban", {device, roundTripNumber(at)});
        PgResult macs = c.run("share_banned_macs", {device});
        // Counts only passwords newly marked, since already-marked ones are skipped; banning twice
        // returns 0 the second time.
        withheld = c.run("share_ban_passwords", {device}).affected();
        // Every mac the device ever shared is refreshed, whether or not one of its passwords was
        // marked; sharetimes still counts the banned device.
        for (int r = 0; r < macs.rows(); ++r)
            refresh(c, macs.text(r, 0));
    });
    return withheld;
}

bool PostgresShareBook::remove(PgPool& pool, const std::string& mac)
{
    bool removed = false;
    pool.transaction([&](PgConnection& c) {
        c.exec(kShareLock);
        // True only when a hotspots row existed. Its deletion passes through the triggers, so
        // followers drop it too.
        removed = c.run("share_remove_hotspot", {mac}).affected() > 0;
        // The ledger, reports and shares go as well, so a later share of this mac starts from
        // nothing.
        for (const char* name : {"share_remove_passwords", "share_remove_reports", "share_remove_shares"})
            c.run(name, {mac});
        PostgresFollower::prune(c);
    });
    return removed;
}

std::vector<ShareEntry> PostgresShareBook::since(PgPool& pool, double time)
{
    std::vector<ShareEntry> out;
    pool.with([&](PgConnection& c) {
        // Shares at or after `time`, in insertion order.
        PgResult r = c.run("shares_since", {roundTripNumber(time)});
        for (int i = 0; i < r.rows(); ++i)
            out.push_back(ShareEntry{r.number(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    });
    return out;
}

std::int64_t PostgresShareBook::count(PgPool& pool)
{
    std::int64_t n = 0;
    pool.with([&](PgConnection& c) { n = c.run("share_count", {}).integer(0, 0); });
    return n;
}

} // namespace server
