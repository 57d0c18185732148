/*
 * Serves map tiles from an MBTiles SQLite file through a fixed pool of read-only connections, each
 * with its own prepared lookup. The constructor opens every connection, prepares the lookup on
 * each and runs one step to prove the table can be read; a failure closes what was opened and
 * throws. answer parses the path into z/x/y and calls tile. tile borrows a free reader under the
 * mutex, waiting on m_returned while all are busy, and gives it back before returning. close is
 * shared by the failing constructor and the destructor.
 */
#include "server/TileArchive.h"

#include "server/RegularFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace server {

namespace {

// Digits only, at most 10 of them.
std::optional<std::int64_t> number(const std::string& text)
{
    // At most ten digits keeps stoll in range, since 9999999999 fits in int64, so it never throws;
    // an empty part such as in "/tiles//1/2.png" answers nothing.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

const char* contentType(const std::string& data)
{
    // The type comes from the leading signature bytes, whatever the path's .png suffix says; each
    // check first makes sure the data is long enough to compare.
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return "image/png";
    if (data.size() >= 3 && std::memcmp(data.data(), "\xff\xd8\xff", 3) == 0)
        return "image/jpeg";
    if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return "image/webp";
    return "application/octet-stream";
}

HttpResponse tileNotFound(const char* why = "no such tile\n")
{
    return HttpResponse{404, "text/plain; charset=utf-8", why};
}

// length() of a column reads only the record's header, so a tile over the cap is never
// loaded: the CASE leaves it out.
const char* const kLookup = "SELECT CASE WHEN length(tile_data) <= ?4 THEN tile_data END, length(tile_data)"
                            " FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3";

} // namespace

TileArchive::TileArchive(const std::string& path, std::size_t readers)
{
    // fail closes the readers opened so far before throwing, because a destructor does not run
    // when its constructor throws.
    auto fail = [&](const std::string& why) {
        close();
        throw TileArchiveError("tiles " + path + ": " + why);
    };
    RegularFile file(path);
    if (!file.ok())
        fail(file.error());
    // At least one reader is kept: with none, tile would wait on m_returned forever.
    m_readers.resize(std::max<std::size_t>(readers, 1));
    for (auto& reader : m_readers) {
        // NOMUTEX drops SQLite's per-connection locking; this holds because only one thread uses a
        // reader at a time, between taking it from m_free and handing it back.
        if (sqlite3_open_v2(path.c_str(), &reader.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail(reader.db ? sqlite3_errmsg(reader.db) : "out of memory");
        if (sqlite3_prepare_v2(reader.db, kLookup, -1, &reader.lookup, nullptr) != SQLITE_OK)
            fail(std::string("not an MBTiles file (") + sqlite3_errmsg(reader.db) + ")");
        // m_free keeps pointers into m_readers, so m_readers must not be resized after this loop.
        m_free.push_back(&reader);
    }
    // Preparing reads the schema only; one lookup reads the table itself.
    sqlite3_stmt* check = m_readers.front().lookup;
    // Unbound parameters are NULL, so the WHERE matches no row and SQLITE_DONE is the usual
    // result; anything else means the table cannot be read.
    int rc = sqlite3_step(check);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(std::string("unreadable (") + sqlite3_errmsg(m_readers.front().db) + ")");
    // The reset leaves the statement ready for the first tile call.
    sqlite3_reset(check);
}

TileArchive::~TileArchive() { close(); }

void TileArchive::close()
{
    for (auto& reader : m_readers) {
        sqlite3_finalize(reader.lookup);
        sqlite3_close(reader.db);
        // Readers that were never opened hold nulls, which sqlite3_finalize and sqlite3_close
        // accept as no-ops, so close also works on a half-built pool.
        reader = Reader{};
    }
    m_free.clear();
}

std::optional<std::string> TileArchive::tile(int z, std::int64_t x, std::int64_t y, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // Capping z at 30 keeps 1 << z well within int64, and answer applies the same cap.
    if (z < 0 || z > 30)
        return std::nullopt;
    // Example: z = 2 gives n = 4, so x and y each run from 0 to 3.
    const std::int64_t n = std::int64_t(1) << z;
    if (x < 0 || y < 0 || x >= n || y >= n)
        return std::nullopt;
    Reader* reader = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // Blocks until a reader is free; every tile call hands its reader back, so the wait ends
        // when another lookup finishes.
        m_returned.wait(lock, [this] { return !m_free.empty(); });
        reader = m_free.back();
        m_free.pop_back();
    }
    sqlite3_stmt* lookup = reader->lookup;
    sqlite3_bind_int(lookup, 1, z);
    sqlite3_bind_int64(lookup, 2, x);
    // XYZ counts rows from the north: with n = 4, y = 0 is looked up as stored row 3.
    sqlite3_bind_int64(lookup, 3, n - 1 - y);
    // ?4 is the cap used by the CASE in kLookup; for an oversized tile the first column comes back
    // NULL.
    sqlite3_bind_int64(lookup, 4, static_cast<sqlite3_int64>(kMaxTileBytes));
    std::optional<std::string> data;
    if (sqlite3_step(lookup) == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(lookup, 0);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(lookup, 0));
        // length() counts characters in a tile stored as text: its bytes are checked too.
        if (blob && size > 0 && size <= kMaxTileBytes)
            data = std::string(static_cast<const char*>(blob), size);
        else if (tooLarge && sqlite3_column_int64(lookup, 1) > 0)
            *tooLarge = true;
    }
    // Resetting before the reader goes back lets the next borrower bind and step again; every
    // binding is overwritten on each call.
    sqlite3_reset(lookup);
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(reader);
    }
    // The notify comes after the lock is released, so the woken waiter can take the mutex at once.
    m_returned.notify_one();
    return data;
}

HttpResponse TileArchive::answer(const std::string& path)
{
    // "/tiles/" Z "/" X "/" Y ".png"
    const std::string prefix = "/tiles/", suffix = ".png";
    // The path must be longer than prefix plus suffix together, so "/tiles/.png" fails here.
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return tileNotFound();
    std::string rest = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    auto slash1 = rest.find('/');
    // Only the first two slashes split the path; a third slash stays inside y, and number rejects
    // it.
    auto slash2 = slash1 == std::string::npos ? std::string::npos : rest.find('/', slash1 + 1);
    if (slash2 == std::string::npos)
        return tileNotFound();
    auto z = number(rest.substr(0, slash1));
    auto x = number(rest.substr(slash1 + 1, slash2 - slash1 - 1));
    auto y = number(rest.substr(slash2 + 1));
    // z above 30 is refused before the narrowing cast to int.
    if (!z || !x || !y || *z > 30)
        return tileNotFound();
    bool tooLarge = false;
    auto data = tile(static_cast<int>(*z), *x, *y, &tooLarge);
    if (!data)
        return tooLarge ? tileNotFound("tile too large to serve\n") : tileNotFound();
    return HttpResponse{200, contentType(*data), std::move(*data)};
}

} // namespace server
