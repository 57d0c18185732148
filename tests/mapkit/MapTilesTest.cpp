// The map's tiles against a tile server on loopback: fetched, drawn, cached in memory
// and on disk within their bounds, and every kind of bad answer leaving the plain grid.
#include "platform/graphics/Canvas.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapTileLayer.h"
#include "platform/mapkit/TileSource.h"
#include "tests/mapkit/TileServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace mapkit;
using testing_support::TileServer;

namespace {

constexpr std::uint32_t kGround = 0xece8e0;
constexpr std::uint32_t kRed = 0xcc2233;

class MapTiles : public testing::Test {
protected:
    void SetUp() override { configure(); }

    void configure()
    {
        t.env().http = std::make_shared<platform::CurlTransport>();
        t.env().config.tileURL = server.urlTemplate();
        t.env().config.tileCacheDir = (cache.path() / "tiles").string();
    }

    // A 256-point map at zoom 3 that shows exactly the tile 3/x/y.
    std::shared_ptr<MAMapView> mapOn(int x, int y, double zoom = 3)
    {
        auto map = MAMapView::initWithFrame({{0, 0}, {256, 256}});
        map->setShowsCompass(false);
        map->setZoomLevel(zoom, false);
        map->setCenterCoordinate(coordinateForPoint({(x + 0.5) * 256, (y + 0.5) * 256}, 3), false);
        return map;
    }

    // The colour in the middle of the map as drawn now.
    std::uint32_t middle(MAMapView& map)
    {
        platform::Surface surface(256, 256, 1);
        cairo_t* cr = surface.createContext();
        platform::Canvas canvas(cr, 1);
        map.drawRect(canvas, map.bounds());
        cairo_destroy(cr);
        return surface.pixelAt(100, 100) & 0xffffff;
    }

    void settle()
    {
        ASSERT_TRUE(t.loop().runUntil([] { return TileSource::shared()->pending() == 0; }));
    }

    testing_support::TempDir cache;
    TileServer server;
    testing_support::TestEnvironment t;
};

TEST_F(MapTiles, FetchedOnceDrawnAndThenServedFromMemoryAndFromDiskInAFreshComponent)
{
    server.set("/3/5/3.png", TileServer::tile(kRed));
    auto map = mapOn(5, 3);
    EXPECT_EQ(middle(*map), kGround); // nothing yet: the grid
    settle();
    EXPECT_EQ(middle(*map), kRed);
    EXPECT_EQ(middle(*map), kRed);
    settle();
    EXPECT_EQ(server.count("/3/5/3.png"), 1);
    ASSERT_FALSE(server.userAgents().empty());
    EXPECT_EQ(server.userAgents()[0].rfind("lingdu-wifi/2.1.0", 0), 0u) << server.userAgents()[0];

    // A new environment: empty memory, the same cache folder.
    map.reset();
    t.renew();
    configure();
    auto again = mapOn(5, 3);
    middle(*again);
    settle();
    EXPECT_EQ(middle(*again), kRed);
    EXPECT_EQ(server.count("/3/5/3.png"), 1);
    EXPECT_GT(TileSource::shared()->disk().bytes(), 0u);
}

TEST_F(MapTiles, BadAnswersLeaveTheGridAndAreNotAskedAgainForAWhile)
{
    std::string bomb = TileServer::png(kRed, 256);
    // The same picture claiming 100000 × 100000 pixels in its header.
    bomb[16] = 0, bomb[17] = 1, bomb[18] = char(0x86), bomb[19] = char(0xa0);
    bomb[20] = 0, bomb[21] = 1, bomb[22] = char(0x86), bomb[23] = char(0xa0);
    std::string truncated = TileServer::png(kRed).substr(0, 60);
    const struct {
        const char* what;
        TileServer::Answer answer;
    } cases[] = {
        {"404", TileServer::status(404)},
        {"500", TileServer::status(500)},
        {"garbage", TileServer::body("this is not a picture at all")},
        {"truncated PNG", TileServer::body(truncated)},
        {"PNG bomb", TileServer::body(bomb)},
        {"wrong size", TileServer::body(TileServer::png(kRed, 300))},
        {"2 MiB body", TileServer::body(std::string(2 * 1024 * 1024, 'x'))},
    };
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = "/3/" + std::to_string(x) + "/3.png";
        server.set(path, c.answer);
        auto map = mapOn(x++, 3);
        middle(*map);
        settle();
        EXPECT_EQ(middle(*map), kGround);
        settle();
        EXPECT_EQ(server.count(path), 1);
    }
    EXPECT_EQ(TileSource::shared()->memory().count(), 0u);
    EXPECT_EQ(TileSource::shared()->disk().bytes(), 0u);
    // Long enough later, a tile the server now has is asked for again and drawn.
    server.set("/3/0/3.png", TileServer::tile(kRed));
    t.loop().advance(TileSource::shared()->options().missSeconds + 1);
    auto map = mapOn(0, 3);
    middle(*map);
    settle();
    EXPECT_EQ(middle(*map), kRed);
    EXPECT_EQ(server.count("/3/0/3.png"), 2);
}

TEST_F(MapTiles, WithoutATileSourceTheGridStaysAndNothingIsAsked)
{
    for (std::string templ : {"", "http://127.0.0.1:1/{z}/{x}/{y}.png"}) {
        SCOPED_TRACE(templ);
        t.renew();
        configure();
        t.env().config.tileURL = templ;
        auto map = mapOn(2, 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(middle(*map), kGround);
            settle();
        }
        EXPECT_EQ(TileSource::shared()->enabled(), !templ.empty());
    }
    EXPECT_EQ(server.total(), 0);
}

TEST_F(MapTiles, AParentTileStandsInScaledUpUntilTheSharperOneArrives)
{
    server.setDefault(TileServer::tile(kRed));
    server.close();
    auto source = TileSource::shared();
    source->memory().put({3, 5, 3}, TileImage::filled(256, 0, 0, 1));
    auto map = mapOn(5, 3, 4);
    EXPECT_EQ(middle(*map), 0x0000ffu);
    server.open();
    settle();
    EXPECT_EQ(middle(*map), kRed);
}

TEST_F(MapTiles, ALateTileForAMapThatHasGoneIsDroppedAndCancelled)
{
    server.set("/3/6/3.png", TileServer::tile(kRed));
    server.close();
    auto map = mapOn(6, 3);
    middle(*map);
    ASSERT_TRUE(t.loop().runUntil([&] { return server.count("/3/6/3.png") == 1; }));
    map.reset(); // the fetch in flight is cancelled
    settle();
    server.open();
    // The source still serves the next map.
    auto next = mapOn(6, 3);
    middle(*next);
    settle();
    EXPECT_EQ(middle(*next), kRed);
}

TEST(TileCaches, MemoryAndDiskStayWithinTheirBounds)
{
    testing_support::TestEnvironment t;
    testing_support::TempDir dir;
    TileServer server;
    server.setDefault(TileServer::tile(kRed));
    const std::size_t tileFile = TileServer::png(kRed).size();
    TileSource::Options o;
    o.urlTemplate = server.urlTemplate();
    o.cacheDir = dir.path();
    o.memoryBytes = 3 * 256 * 256 * 4;
    o.diskBytes = 4 * tileFile;
    t.env().http = std::make_shared<platform::CurlTransport>();
    auto source = std::make_shared<TileSource>(o);
    struct Client : TileClient {
        int arrived = 0;
        void tileArrived(const TileKey&) override { ++arrived; }
    };
    auto client = std::make_shared<Client>();
    std::vector<TileKey> keys;
    for (int x = 0; x < 10; ++x)
        keys.push_back({4, x, 4});
    source->want(client, keys);
    ASSERT_TRUE(t.loop().runUntil([&] { return source->pending() == 0; }));
    EXPECT_EQ(client->arrived, 10);
    EXPECT_EQ(server.total(), 10);
    EXPECT_LE(source->memory().bytes(), o.memoryBytes);
    EXPECT_EQ(source->memory().count(), 3u);
    EXPECT_LE(source->disk().bytes(), o.diskBytes);
    std::size_t onDisk = 0;
    for (auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
        if (f.is_regular_file())
            onDisk += f.file_size();
    EXPECT_LE(onDisk, o.diskBytes);
    EXPECT_GT(onDisk, 0u);
    // The newest stay: the last tile is still on disk, the first is not.
    TileDiskCache reread(dir.path(), o.diskBytes);
    const auto tag = TileDiskCache::sourceTag(o.urlTemplate);
    EXPECT_TRUE(reread.get(tag, {4, 9, 4}));
    EXPECT_FALSE(reread.get(tag, {4, 0, 4}));
}

TEST(TileImage, OnlySquarePngTilesOf256Or512PixelsAreDecoded)
{
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    EXPECT_TRUE(TileImage::decode(bytes(TileServer::png(kRed, 256))));
    auto big = TileImage::decode(bytes(TileServer::png(kRed, 512)));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->pixels(), 512);
    EXPECT_FALSE(TileImage::decode(bytes(TileServer::png(kRed, 128))));
    EXPECT_FALSE(TileImage::decode(bytes("")));
    EXPECT_EQ(tileURL("https://t/{z}/{x}/{y}.png?k={x}", {5, 17, 9}), "https://t/5/17/9.png?k=17");
}

} // namespace
