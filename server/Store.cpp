#include "server/Store.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace server {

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
