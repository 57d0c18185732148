/*
 * Keeps shared hotspots and their passwords in SQLite. add records a share within the rate limits,
 * report records whether a password let a device join, ban bars a device and withdraws the
 * passwords that no unbanned device also shared, and remove deletes a hotspot with everything tied
 * to it. Every password of a BSSID sits in hotspot_passwords with a rising shared_seq and two
 * flags. refresh copies the newest unflagged password into the hotspots row, or marks the row
 * withheld when none is left. Paths that change a hotspot end in refresh or pruneChanges, which
 * trims hotspot_changes to its last kChangesKept entries.
 */
#include "server/SqliteShareBook.h"

namespace server {

namespace {

const char* const kBanned = "SELECT 1 FROM banned_devices WHERE device = ?1";
const char* const kByDevice = "SELECT count(*) FROM shares WHERE device = ?1 AND shared_at > ?2";
const char* const kByMac = "SELECT count(*) FROM shares WHERE mac = ?1 AND shared_at > ?2";
const char* const kInsertShare = "INSERT INTO shares(shared_at, mac, ssid, pwd, security, device, lat, lng)"
                                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
const char* const kHotspot = "SELECT id, pwd FROM hotspots WHERE mac = ?1";
const char* const kNewHotspot =
    "INSERT INTO hotspots(mac, ssid, pwd, lat, lng) VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id";
const char* const kNewPosition = "INSERT OR REPLACE INTO hotspot_pos(id, minLat, maxLat, minLng, maxLng, lat, lng)"
                                 " VALUES(?1, ?2, ?2, ?3, ?3, ?2, ?3)";
// Copies the password the hotspots row already answers into hotspot_passwords, next in sequence,
// unless that pair is already there, so a password the row held before any share stays a
// candidate. For example, a row answering A with no password rows gets A at shared_seq 1, and a
// share of B that follows gets 2.
const char* const kAdopt =
    "INSERT INTO hotspot_passwords(mac, pwd, ssid, security, shared_seq)"
    " SELECT mac, pwd, ssid, '', (SELECT coalesce(max(shared_seq), 0) + 1 FROM hotspot_passwords WHERE mac = ?1)"
    " FROM hotspots WHERE mac = ?1 ON CONFLICT(mac, pwd) DO NOTHING";
// Sharing the same pair again moves it to the top of the sequence and clears both flags, so a
// re-shared password is answered again even after it was reported out.
const char* const kSharePassword =
    "INSERT INTO hotspot_passwords(mac, pwd, ssid, security, shared_seq)"
    " VALUES(?1, ?2, ?3, ?4, (SELECT coalesce(max(shared_seq), 0) + 1 FROM hotspot_passwords WHERE mac = ?1))"
    " ON CONFLICT(mac, pwd) DO UPDATE SET ssid = excluded.ssid, security = excluded.security,"
    " shared_seq = excluded.shared_seq, reported_out = 0, sharers_banned = 0";
const char* const kClearReports = "DELETE FROM password_reports WHERE mac = ?1 AND pwd = ?2";
const char* const kJoined = "UPDATE hotspot_passwords SET reported_out = 0 WHERE mac = ?1 AND pwd = ?2";
const char* const kWrong = "INSERT INTO password_reports(mac, pwd, device) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING";
// With a threshold of 3, the third distinct device's report marks the pair out. Repeat reports
// from one device count once, because kWrong does nothing on conflict.
const char* const kReportedOut = "UPDATE hotspot_passwords SET reported_out = 1 WHERE mac = ?1 AND pwd = ?2"
                                 " AND (SELECT count(*) FROM password_reports WHERE mac = ?1 AND pwd = ?2) >= ?3";
const char* const kSharers = "SELECT count(DISTINCT device) FROM shares WHERE mac = ?1";
// Picks the newest pair with neither flag set.
const char* const kAnswerable = "SELECT pwd, ssid FROM hotspot_passwords"
                                " WHERE mac = ?1 AND reported_out = 0 AND sharers_banned = 0"
                                " ORDER BY shared_seq DESC LIMIT 1";
// Only a real change touches the row: every change is a copy's work on every instance.
const char* const kAnswer = "UPDATE hotspots SET pwd = ?2, ssid = ?3, withheld = 0, sharetimes = ?4,"
                            " shareable = CASE WHEN ?4 > 0 THEN '1' ELSE shareable END"
                            " WHERE mac = ?1 AND (pwd <> ?2 OR ssid <> ?3 OR withheld <> 0 OR sharetimes <> ?4"
                            " OR (?4 > 0 AND shareable <> '1'))";
// When no pair is left, the row keeps its last pwd and ssid but is marked withheld. sharetimes and
// shareable follow the same rule as in kAnswer.
const char* const kWithhold = "UPDATE hotspots SET withheld = 1, sharetimes = ?2,"
                              " shareable = CASE WHEN ?2 > 0 THEN '1' ELSE shareable END"
                              " WHERE mac = ?1 AND (withheld <> 1 OR sharetimes <> ?2"
                              " OR (?2 > 0 AND shareable <> '1'))";
const char* const kStored = "SELECT ssid, sharetimes FROM hotspots WHERE mac = ?1";
const char* const kBan = "INSERT INTO banned_devices(device, banned_at) VALUES(?1, ?2) ON CONFLICT(device) DO NOTHING";
const char* const kBannedMacs = "SELECT DISTINCT mac FROM shares WHERE device = ?1";
// Passwords the device shared that no device still in good standing shared too.
const char* const kBanPasswords =
    "UPDATE hotspot_passwords SET sharers_banned = 1 WHERE sharers_banned = 0"
    " AND EXISTS (SELECT 1 FROM shares s WHERE s.mac = hotspot_passwords.mac AND s.pwd = hotspot_passwords.pwd"
    " AND s.device = ?1)"
    " AND NOT EXISTS (SELECT 1 FROM shares s WHERE s.mac = hotspot_passwords.mac AND s.pwd = hotspot_passwords.pwd"
    " AND s.device NOT IN (SELECT device FROM banned_devices))";
const char* const kRemovePosition = "DELETE FROM hotspot_pos WHERE id = ?1";
const char* const kRemoveHotspot = "DELETE FROM hotspots WHERE id = ?1";
const char* const kRemovePasswords = "DELETE FROM hotspot_passwords WHERE mac = ?1";
const char* const kRemoveReports = "DELETE FROM password_reports WHERE mac = ?1";
const char* const kRemoveShares = "DELETE FROM shares WHERE mac = ?1";
const char* const kSince = "SELECT shared_at, mac, ssid, device FROM shares WHERE shared_at >= ?1 ORDER BY id";
const char* const kCount = "SELECT count(*) FROM shares";
// Keeps the entries within ?1 of the highest seq: with a max seq of 1000 and ?1 of 100, seqs up to
// 900 go.
const char* const kPrune = "DELETE FROM hotspot_changes WHERE seq <= (SELECT max(seq) FROM hotspot_changes) - ?1";

// Gives the first column of the first row, or 0 when there is no row; the statement is left
// positioned after that row.
std::int64_t single(Statement& s) { return s.step() ? s.columnInt(0) : 0; }

} // namespace

void SqliteShareBook::migrate(sqlite3* db)
{
    // What a hotspot answers rides in its row; the shares are kept whole (for the limits,
    // bans and the operator's listing), the passwords of a BSSID once each. Each step
    // tolerates finding its work done, so a file whose version was set back migrates too.
    const char* const columns[][2] = {{"withheld", "withheld INTEGER NOT NULL DEFAULT 0"},
                                      {"sharetimes", "sharetimes INTEGER NOT NULL DEFAULT 0"},
                                      {"shareable", "shareable TEXT NOT NULL DEFAULT '0'"}};
    for (const auto& [name, definition] : columns) {
        Statement has(db, "SELECT 1 FROM pragma_table_info('hotspots') WHERE name = ?1");
        has.bind(1, std::string(name));
        if (!has.step())
            Database::exec(db, ("ALTER TABLE hotspots ADD COLUMN " + std::string(definition)).c_str());
    }
    Database::exec(db,
                   "CREATE TABLE IF NOT EXISTS shares(id INTEGER PRIMARY KEY, shared_at REAL NOT NULL,"
                   " mac TEXT NOT NULL, ssid TEXT NOT NULL, pwd TEXT NOT NULL, security TEXT NOT NULL,"
                   " device TEXT NOT NULL, lat REAL NOT NULL, lng REAL NOT NULL);"
                   "CREATE INDEX IF NOT EXISTS shares_by_device ON shares(device, shared_at);"
                   "CREATE INDEX IF NOT EXISTS shares_by_mac ON shares(mac, shared_at);"
                   "CREATE INDEX IF NOT EXISTS shares_by_time ON shares(shared_at);"
                   "CREATE TABLE IF NOT EXISTS hotspot_passwords(mac TEXT NOT NULL, pwd TEXT NOT NULL,"
                   " ssid TEXT NOT NULL, security TEXT NOT NULL, shared_seq INTEGER NOT NULL,"
                   " reported_out INTEGER NOT NULL DEFAULT 0, sharers_banned INTEGER NOT NULL DEFAULT 0,"
                   " PRIMARY KEY(mac, pwd));"
                   "CREATE TABLE IF NOT EXISTS password_reports(mac TEXT NOT NULL, pwd TEXT NOT NULL,"
                   " device TEXT NOT NULL, PRIMARY KEY(mac, pwd, device));"
                   "CREATE TABLE IF NOT EXISTS banned_devices(device TEXT PRIMARY KEY, banned_at REAL NOT NULL);");
}

bool SqliteShareBook::banned(Connection& c, const std::string& device)
{
    Statement& s = c.prepared(kBanned);
    s.bind(1, device);
    return s.step();
}

void SqliteShareBook::adoptCurrent(Connection& c, const std::string& mac)
{
    Statement& s = c.prepared(kAdopt);
    s.bind(1, mac);
    s.step();
}

void SqliteShareBook::refresh(Connection& c, const std::string& mac)
{
    Statement& sharers = c.prepared(kSharers);
    sharers.bind(1, mac);
    // sharetimes counts distinct devices over all shares of the BSSID, with no time window.
    const std::int64_t devices = single(sharers);
    Statement& answerable = c.prepared(kAnswerable);
    answerable.bind(1, mac);
    if (answerable.step()) {
        const std::string pwd = answerable.columnText(0), ssid = answerable.columnText(1);
        Statement& answer = c.prepared(kAnswer);
        answer.bind(1, mac).bind(2, pwd).bind(3, ssid).bind(4, devices);
        answer.step();
    } else {
        Statement& withhold = c.prepared(kWithhold);
        withhold.bind(1, mac).bind(2, devices);
        withhold.step();
    }
    SqliteShareBook::pruneChanges(c);
}

ShareOutcome SqliteShareBook::add(Connection& c, const Share& share, const ShareLimits& limits)
{
    ShareOutcome outcome;
    if (banned(c, share.device)) {
        outcome.verdict = ShareVerdict::Banned;
        return outcome;
    }
    // Only shares made strictly after from count, so with a day's window a share made exactly 24
    // hours earlier no longer counts.
    const double from = share.at - limits.windowSeconds;
    Statement& byDevice = c.prepared(kByDevice);
    byDevice.bind(1, share.device).bind(2, from);
    Statement& byMac = c.prepared(kByMac);
    byMac.bind(1, share.mac).bind(2, from);
    // With the default limits, a device that has 20 shares in the window, or a BSSID that has 5,
    // is refused before anything is written, and the refused share is not recorded.
    if (single(byDevice) >= limits.perDevice || single(byMac) >= limits.perBssid) {
        outcome.verdict = ShareVerdict::TooMany;
        return outcome;
    }
    // The share row goes in before the hotspot changes, so refresh below counts this device in
    // sharetimes.
    Statement& insert = c.prepared(kInsertShare);
    insert.bind(1, share.at).bind(2, share.mac).bind(3, share.ssid).bind(4, share.pwd).bind(5, share.security);
    insert.bind(6, share.device).bind(7, share.lat).bind(8, share.lng);
    insert.step();

    Statement& hotspot = c.prepared(kHotspot);
    hotspot.bind(1, share.mac);
    if (hotspot.step()) {
        // Only whether the row exists matters here; reset ends the read before other statements
        // run.
        hotspot.reset();
        // Adoption must come before kSharePassword, so the new password takes a higher shared_seq
        // than the one already answered.
        adoptCurrent(c, share.mac);
    } else {
        Statement& created = c.prepared(kNewHotspot);
        created.bind(1, share.mac).bind(2, share.ssid).bind(3, share.pwd).bind(4, share.lat).bind(5, share.lng);
        // single reads the id that RETURNING gives, and stepping on to the end completes the
        // statement.
        const std::int64_t id = single(created);
        while (created.step()) { }
        Statement& position = c.prepared(kNewPosition);
        // The position box starts as the single shared point.
        position.bind(1, id).bind(2, share.lat).bind(3, share.lng);
        position.step();
    }
    Statement& password = c.prepared(kSharePassword);
    password.bind(1, share.mac).bind(2, share.pwd).bind(3, share.ssid).bind(4, share.security);
    password.step();
    // Reports made against an earlier sharing of this password are dropped, so the count toward
    // withholding starts over.
    Statement& clear = c.prepared(kClearReports);
    clear.bind(1, share.mac).bind(2, share.pwd);
    clear.step();
    refresh(c, share.mac);

    // The row is read after refresh, so sharetimes includes this device.
    Statement& stored = c.prepared(kStored);
    stored.bind(1, share.mac);
    if (stored.step()) {
        outcome.ssid = stored.columnText(0);
        outcome.sharetimes = stored.columnInt(1);
    }
    return outcome;
}

ReportVerdict SqliteShareBook::report(Connection& c, const std::string& mac, JoinResult result,
                                      const std::string& device, const ShareLimits& limits)
{
    if (banned(c, device))
        return ReportVerdict::Banned;
    Statement& hotspot = c.prepared(kHotspot);
    hotspot.bind(1, mac);
    if (!hotspot.step())
        return ReportVerdict::UnknownHotspot;
    // The report concerns the password the hotspot answers now, not one the device names.
    const std::string pwd = hotspot.columnText(1);
    hotspot.reset();
    if (result == JoinResult::Failed)
        return ReportVerdict::Applied; // says nothing about the password
    // Adopting first gives the answered password a pair for the flag updates below to act on.
    adoptCurrent(c, mac);
    if (result == JoinResult::Joined) {
        Statement& clear = c.prepared(kClearReports);
        clear.bind(1, mac).bind(2, pwd);
        clear.step();
        Statement& joined = c.prepared(kJoined);
        joined.bind(1, mac).bind(2, pwd);
        joined.step();
    } else {
        Statement& wrong = c.prepared(kWrong);
        wrong.bind(1, mac).bind(2, pwd).bind(3, device);
        wrong.step();
        Statement& out = c.prepared(kReportedOut);
        out.bind(1, mac).bind(2, pwd).bind(3, limits.withholdingReports);
        out.step();
    }
    // If the pair was just marked out, refresh falls back to the next newest unflagged password,
    // or withholds the hotspot when none is left.
    refresh(c, mac);
    return ReportVerdict::Applied;
}

std::size_t SqliteShareBook::ban(Connection& c, const std::string& device, double at)
{
    Statement& ban = c.prepared(kBan);
    // A device banned a second time keeps its first banned_at.
    ban.bind(1, device).bind(2, at);
    ban.step();
    // The BSSIDs are gathered before passwords are flagged, so every hotspot the device shared to
    // is refreshed, whether or not one of its passwords was flagged.
    std::vector<std::string> macs;
    Statement& shared = c.prepared(kBannedMacs);
    shared.bind(1, device);
    while (shared.step())
        macs.push_back(shared.columnText(0));
    Statement& withhold = c.prepared(kBanPasswords);
    withhold.bind(1, device);
    withhold.step();
    // sqlite3_changes counts the rows the flagging UPDATE changed, which are the passwords
    // withdrawn.
    const auto withheld = static_cast<std::size_t>(sqlite3_changes(c.handle()));
    for (const auto& mac : macs)
        refresh(c, mac);
    return withheld;
}

bool SqliteShareBook::remove(Connection& c, const std::string& mac)
{
    Statement& hotspot = c.prepared(kHotspot);
    hotspot.bind(1, mac);
    if (!hotspot.step())
        return false;
    const std::int64_t id = hotspot.columnInt(0);
    hotspot.reset();
    // The hotspot row and its position are removed by id, and the tables keyed by BSSID are
    // removed by mac. Shares are included, so the limits no longer count them.
    for (const char* sql : {kRemovePosition, kRemoveHotspot}) {
        Statement& s = c.prepared(sql);
        s.bind(1, id);
        s.step();
    }
    for (const char* sql : {kRemovePasswords, kRemoveReports, kRemoveShares}) {
        Statement& s = c.prepared(sql);
        s.bind(1, mac);
        s.step();
    }
    SqliteShareBook::pruneChanges(c);
    return true;
}

std::vector<ShareEntry> SqliteShareBook::since(Connection& c, double time)
{
    // Entries come in insertion order, with time itself included.
    std::vector<ShareEntry> out;
    Statement& s = c.prepared(kSince);
    s.bind(1, time);
    while (s.step())
        out.push_back(ShareEntry{s.columnDouble(0), s.columnText(1), s.columnText(2), s.columnText(3)});
    return out;
}

std::int64_t SqliteShareBook::count(Connection& c) { return single(c.prepared(kCount)); }

void SqliteShareBook::pruneChanges(Connection& c)
{
    Statement& s = c.prepared(kPrune);
    s.bind(1, kChangesKept);
    s.step();
}

} // namespace server
