#include "server/TileArchive.h"

#include <sqlite3.h>

#include <cstring>

namespace server {

namespace {

// Digits only, at most 10 of them.
std::optional<std::int64_t> number(const std::string& text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

const char* contentType(const std::string& data)
{
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return "image/png";
    if (data.size() >= 3 && std::memcmp(data.data(), "\xff\xd8\xff", 3) == 0)
        return "image/jpeg";
    if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return "image/webp";
    return "application/octet-stream";
}

HttpResponse notFound() { return HttpResponse{404, "text/plain; charset=utf-8", "no such tile\n"}; }

} // namespace

TileArchive::TileArchive(const std::string& path)
{
    auto fail = [&](const std::string& why) {
        std::string message = "tiles " + path + ": " + why;
        sqlite3_finalize(m_lookup);
        sqlite3_close(m_db);
        m_lookup = nullptr;
        m_db = nullptr;
        throw TileArchiveError(message);
    };
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(m_db ? sqlite3_errmsg(m_db) : "out of memory");
    const char* sql = "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3";
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_lookup, nullptr) != SQLITE_OK)
        fail(std::string("not an MBTiles file (") + sqlite3_errmsg(m_db) + ")");
    // Preparing reads the schema only; one lookup reads the table itself.
    int rc = sqlite3_step(m_lookup);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(std::string("unreadable (") + sqlite3_errmsg(m_db) + ")");
    sqlite3_reset(m_lookup);
}

TileArchive::~TileArchive()
{
    sqlite3_finalize(m_lookup);
    sqlite3_close(m_db);
}

std::optional<std::string> TileArchive::tile(int z, std::int64_t x, std::int64_t y)
{
    if (z < 0 || z > 30)
        return std::nullopt;
    const std::int64_t n = std::int64_t(1) << z;
    if (x < 0 || y < 0 || x >= n || y >= n)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    sqlite3_reset(m_lookup);
    sqlite3_bind_int(m_lookup, 1, z);
    sqlite3_bind_int64(m_lookup, 2, x);
    sqlite3_bind_int64(m_lookup, 3, n - 1 - y);
    std::optional<std::string> data;
    if (sqlite3_step(m_lookup) == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(m_lookup, 0);
        int size = sqlite3_column_bytes(m_lookup, 0);
        if (blob && size > 0)
            data = std::string(static_cast<const char*>(blob), static_cast<std::size_t>(size));
    }
    sqlite3_reset(m_lookup);
    return data;
}

HttpResponse TileArchive::answer(const std::string& path)
{
    // "/tiles/" Z "/" X "/" Y ".png"
    const std::string prefix = "/tiles/", suffix = ".png";
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return notFound();
    std::string rest = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    auto slash1 = rest.find('/');
    auto slash2 = slash1 == std::string::npos ? std::string::npos : rest.find('/', slash1 + 1);
    if (slash2 == std::string::npos)
        return notFound();
    auto z = number(rest.substr(0, slash1));
    auto x = number(rest.substr(slash1 + 1, slash2 - slash1 - 1));
    auto y = number(rest.substr(slash2 + 1));
    if (!z || !x || !y || *z > 30)
        return notFound();
    auto data = tile(static_cast<int>(*z), *x, *y);
    if (!data)
        return notFound();
    return HttpResponse{200, contentType(*data), std::move(*data)};
}

} // namespace server
