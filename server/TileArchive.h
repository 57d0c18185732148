#pragma once
// Map tiles for offline use from an MBTiles file (SQLite, table tiles(zoom_level,
// tile_column, tile_row, tile_data), rows counted from the south as TMS does), served
// as XYZ tiles: GET /tiles/{z}/{x}/{y}.png. The file is opened read-only and checked
// at start; lookups bind their numbers. Each request thread reads through a connection
// of its own, and a tile larger than kMaxTileBytes is refused without being read.
#include "server/HttpMessage.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // not a regular file, not an SQLite database or has no tiles table. `readers`
    // connections are opened, one for each thread that may look up at once.
    explicit TileArchive(const std::string& path, std::size_t readers = 4);
    ~TileArchive();
    TileArchive(const TileArchive&) = delete;
    TileArchive& operator=(const TileArchive&) = delete;

    static constexpr std::size_t kMaxTileBytes = 4 * 1024 * 1024;

    // The tile at XYZ position z/x/y; nothing when the archive lacks it or it is too
    // large (then `tooLarge` is set, when given).
    std::optional<std::string> tile(int z, std::int64_t x, std::int64_t y, bool* tooLarge = nullptr);
    // The answer to a path under /tiles/: the tile, or 404 for a missing tile, a tile
    // too large to serve, or a path that names none.
    HttpResponse answer(const std::string& path);

private:
    struct Reader {
        sqlite3* db = nullptr;
        sqlite3_stmt* lookup = nullptr;
    };
    void close();

    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<Reader> m_readers;
    std::vector<Reader*> m_free;
};

} // namespace server
