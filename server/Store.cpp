#include "server/Store.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace server {

// Limits are inclusive and measured in bytes, not characters.
bool FeedbackLimits::fits(const Feedback& feedback) const
{
    return feedback.content.size() <= maxContentBytes && feedback.gender.size() <= maxEntryBytes &&
        feedback.ageGroup.size() <= maxEntryBytes && feedback.type.size() <= maxEntryBytes;
}

// The client address is part of the count, the same five fields the SQLite backfill sums.
std::int64_t FeedbackLimits::recordBytes(const Feedback& feedback, const std::string& client)
{
    return static_cast<std::int64_t>(feedback.content.size() + feedback.gender.size() + feedback.ageGroup.size() +
                                     feedback.type.size() + client.size());
}

bool Store::isPostgresUrl(const std::string& location)
{
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> Store::open(const std::string& location, std::size_t connections)
{
    if (isPostgresUrl(location))
        return std::make_unique<PostgresStore>(location, connections);
    return std::make_unique<SqliteStore>(location, connections);
}

} // namespace server
