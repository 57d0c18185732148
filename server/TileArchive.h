#pragma once
// Map tiles for offline use from an MBTiles file (SQLite, table tiles(zoom_level,
// tile_column, tile_row, tile_data), rows counted from the south as TMS does), served
// as XYZ tiles: GET /tiles/{z}/{x}/{y}.png. The file is opened read-only and checked
// at start; lookups bind their numbers.
#include "server/HttpMessage.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace server {

class TileArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TileArchive {
public:
    // Throws TileArchiveError, naming the file and what is wrong, when it is missing,
    // not an SQLite database or has no tiles table.
    explicit TileArchive(const std::string& path);
    ~TileArchive();
    TileArchive(const TileArchive&) = delete;
    TileArchive& operator=(const TileArchive&) = delete;

    // The tile at XYZ position z/x/y; nothing when the archive lacks it.
    std::optional<std::string> tile(int z, std::int64_t x, std::int64_t y);
    // The answer to a path under /tiles/: the tile, or 404 for a missing tile or a
    // path that names none.
    HttpResponse answer(const std::string& path);

private:
    std::mutex m_mutex; // one connection, one statement
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_lookup = nullptr;
};

} // namespace server
