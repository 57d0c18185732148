#pragma once
// Shares, join reports and banned devices in the SQLite store. Each operation runs
// inside the caller's write transaction, so a check and the write it allows are one step
// for every process on the file. What a hotspot answers is written into its row (the
// password, or `withheld`), so the change table carries it to every copy in memory.
#include "server/Database.h"
#include "server/Share.h"

#include <vector>

namespace server {

class SqliteShareBook {
public:
    static void migrate(sqlite3* db);

    static ShareOutcome add(Connection& c, const Share& share, const ShareLimits& limits);
    static ReportVerdict report(Connection& c, const std::string& mac, JoinResult result, const std::string& device,
                                const ShareLimits& limits);
    static std::size_t ban(Connection& c, const std::string& device, double at);
    static bool remove(Connection& c, const std::string& mac);
    static std::vector<ShareEntry> since(Connection& c, double time);
    static std::int64_t count(Connection& c);

    // Changes kept for other processes to catch up with; one further behind loads afresh.
    static constexpr std::int64_t kChangesKept = 100000;
    // Drops the changes older than those, inside the caller's write transaction.
    static void pruneChanges(Connection& c);

private:
    static bool banned(Connection& c, const std::string& device);
    // Makes the password a hotspot got from an import one of its known passwords, the
    // newest, as the one answered now, so that reports and later shares treat it like a
    // shared one.
    static void adoptCurrent(Connection& c, const std::string& mac);
    // Writes into the hotspot's row the password to answer, or that none may be.
    static void refresh(Connection& c, const std::string& mac);
};

} // namespace server
