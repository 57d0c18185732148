// lingdu-service --tiles: XYZ tiles out of an MBTiles file built here with SQLite.
#include "server/TileArchive.h"
#include "server/CommandLine.h"
#include "server/LingduService.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

using server::TileArchive;
using server::TileArchiveError;

namespace {

// An MBTiles file with the given tiles, rows as MBTiles counts them (from the south).
void writeArchive(const std::filesystem::path& path, const std::vector<std::tuple<int, int, int, std::string>>& rows)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The unique index on (zoom, column, row) makes a repeated coordinate in rows fail its insert,
    // which the ASSERT on the step then reports.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE metadata (name text, value text);"
                     "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
                     "CREATE UNIQUE INDEX tile_index on tiles (zoom_level, tile_column, tile_row);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tiles VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    for (const auto& [z, x, row, data] : rows) {
        sqlite3_bind_int(insert, 1, z);
        sqlite3_bind_int(insert, 2, x);
        sqlite3_bind_int(insert, 3, row);
        // SQLITE_TRANSIENT makes SQLite copy the blob when it is bound, so the binding does not
        // rely on data staying alive afterwards.
        sqlite3_bind_blob(insert, 4, data.data(), int(data.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // Resetting lets the same statement run again, with the next row's values bound over the
        // old ones.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST(TileArchive, ServesXyzTilesFromTmsRowsAndAnswers404ForTheRest)
{
    testing_support::TempDir dir;
    auto path = dir.path() / "tiles.mbtiles";
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "north";
    // At zoom 2 the XYZ row y is the TMS row 3 - y.
    writeArchive(path, {{2, 1, 3, png}, {2, 1, 0, "south"}, {0, 0, 0, "world"}});
    TileArchive archive(path.string());

    // Worked: x 1, y 0 at zoom 2 is TMS row 3 - 0 = 3, the png row. y 3 below is row 0, and zoom 0
    // holds only 0/0/0.
    auto north = archive.answer("/tiles/2/1/0.png");
    EXPECT_EQ(north.status, 200);
    EXPECT_EQ(north.body, png);
    EXPECT_EQ(north.contentType, "image/png");
    EXPECT_EQ(archive.answer("/tiles/2/1/3.png").body, "south");
    EXPECT_EQ(archive.answer("/tiles/0/0/0.png").body, "world");
    // Each of these must come back 404. They name a tile the archive lacks, a y outside zoom 2's
    // range 0..3, a negative or overflowing number, or a path that does not parse as zoom/x/y.png.
    for (const char* missing :
         {"/tiles/2/2/0.png", "/tiles/2/1/4.png", "/tiles/2/-1/0.png", "/tiles/31/0/0.png", "/tiles/2/1/0",
          "/tiles/2/1.png", "/tiles/a/b/c.png", "/tiles/2/1/0'.png", "/tiles/99999999999/0/0.png", "/tiles//1/0.png"})
        EXPECT_EQ(archive.answer(missing).status, 404) << missing;

    // Through the service's HTTP front end.
    server::ServiceConfig config;
    // The service picks the port itself; start() must return the port it bound, which the client
    // then uses.
    config.port = 0;
    config.accessLog = false;
    config.databasePath = (dir.path() / "hotspots.db").string();
    config.tilesPath = path.string();
    server::LingduService service(config);
    int port = service.start();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto got = client.Get("/tiles/2/1/0.png");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, png);
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
    // Column 0 at zoom 2 has no rows, so the HTTP front end must pass the 404 through as well.
    got = client.Get("/tiles/2/0/0.png");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 404);
}

TEST(TileArchive, AMissingOrBrokenFileIsRefusedAtStartWithItsName)
{
    testing_support::TempDir dir;
    auto garbage = dir.path() / "garbage.mbtiles";
    std::ofstream(garbage) << std::string(4096, 'g');
    auto noTiles = dir.path() / "empty.mbtiles";
    sqlite3* db = nullptr;
    // A real SQLite database that has no tiles table, the third way that opening must fail.
    sqlite3_open(noTiles.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE other (a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A constructor that returns is a failure. The thrown message must contain the path of the
    // refused file.
    for (const auto& path : {dir.path() / "missing.mbtiles", garbage, noTiles}) {
        try {
            TileArchive archive(path.string());
            ADD_FAILURE() << "opened " << path;
        } catch (const TileArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    // Refusing a missing file must not leave a file behind, as a plain sqlite3_open would.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.mbtiles"));
    server::ServiceConfig config;
    config.databasePath = (dir.path() / "hotspots.db").string();
    config.tilesPath = garbage.string();
    EXPECT_THROW(server::LingduService service(config), TileArchiveError);
    std::string error;
    // Parsing only records the path and accepts the broken file; the file is checked when the
    // service is built.
    auto line = server::CommandLine::parse({"--tiles", garbage.string()}, error);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->config.tilesPath, garbage.string());
}

// A tile at the cap is served; one a byte over is refused, not copied into the answer.
TEST(TileArchive, TilesOverTheCapAreRefused)
{
    testing_support::TempDir dir;
    auto path = dir.path() / "big.mbtiles";
    const std::size_t cap = TileArchive::kMaxTileBytes;
    // Both tiles sit at zoom 1, TMS row 1, which is XYZ y 0. Column 0 holds exactly kMaxTileBytes
    // and column 1 holds one byte more.
    writeArchive(path, {{1, 0, 1, std::string(cap, 'a')}, {1, 1, 1, std::string(cap + 1, 'b')}});
    TileArchive archive(path.string());
    auto atCap = archive.answer("/tiles/1/0/0.png");
    EXPECT_EQ(atCap.status, 200);
    EXPECT_EQ(atCap.body.size(), cap);
    auto over = archive.answer("/tiles/1/1/0.png");
    EXPECT_EQ(over.status, 404);
    EXPECT_EQ(over.body, "tile too large to serve\n");
    bool tooLarge = false;
    EXPECT_FALSE(archive.tile(1, 1, 0, &tooLarge));
    EXPECT_TRUE(tooLarge);
    // y 1 at zoom 1 is TMS row 0, which is empty. The flag left true by the previous call must be
    // reset to false.
    EXPECT_FALSE(archive.tile(1, 1, 1, &tooLarge)) << "missing";
    EXPECT_FALSE(tooLarge);
}

// Threads looking up at once each get their own tiles back, through connections of
// their own (the threading build checks that they share nothing unguarded).
TEST(TileArchive, ThreadsLookUpAtOnce)
{
    testing_support::TempDir dir;
    auto path = dir.path() / "tiles.mbtiles";
    std::vector<std::tuple<int, int, int, std::string>> rows;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            rows.emplace_back(4, x, 15 - y, std::to_string(x) + "/" + std::to_string(y));
    writeArchive(path, rows);
    TileArchive archive(path.string(), 3);
    // The counter is atomic because all six threads may increment it at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Worked: thread 1 at i = 2 asks for x 3, y (14 + 1) % 16 = 15. The offset t gives
                // each thread its own sequence.
                int x = (i + t) % 16, y = (i * 7 + t) % 16;
                auto data = archive.tile(4, x, y);
                if (!data || *data != std::to_string(x) + "/" + std::to_string(y))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
