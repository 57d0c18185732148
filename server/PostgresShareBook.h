#pragma once
// Shares, join reports and banned devices in the PostgreSQL store: the same rules as
// the embedded store's, each operation in one transaction under an advisory lock, so a
// check and the write it allows are one step across instances. What a hotspot answers
// is written into its row (the password, or `withheld`), so the change table and its
// notification carry it to every instance's copy in memory.
#include "server/PgPool.h"
#include "server/Share.h"

#include <vector>

namespace server {

class PostgresShareBook {
public:
    static void migrate(PgConnection& c);
    static const PgPool::Statements& statements();

    // Each in a transaction of its own on `pool`.
    static ShareOutcome add(PgPool& pool, const Share& share, const ShareLimits& limits);
    static ReportVerdict report(PgPool& pool, const std::string& mac, JoinResult result, const std::string& device,
                                const ShareLimits& limits);
    static std::size_t ban(PgPool& pool, const std::string& device, double at);
    static bool remove(PgPool& pool, const std::string& mac);
    static std::vector<ShareEntry> since(PgPool& pool, double time);
    static std::int64_t count(PgPool& pool);

private:
    static void refresh(PgConnection& c, const std::string& mac);
};

} // namespace server
