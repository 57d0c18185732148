// The map's tiles against a tile server on loopback: fetched, drawn, cached in memory
// and on disk within their bounds, and every kind of bad answer leaving the plain grid.
#include "platform/graphics/Canvas.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapAttributionView.h"
#include "platform/mapkit/MapTileLayer.h"
#include "platform/mapkit/TileSource.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/mapkit/TileServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace mapkit;
using testing_support::TileServer;

namespace {

// The colour of the plain grid drawn where no tile is available; kRed is the colour the test
// server paints its tiles.
constexpr std::uint32_t kGround = 0xece8e0;
constexpr std::uint32_t kRed = 0xcc2233;

// Members are built in the order folder, server, environment and destroyed in reverse, so the
// environment goes first while the server and the folder still exist.
class MapTiles : public testing::Test {
protected:
    void SetUp() override { configure(); }

    // Points the shared tile source at the test server through a real HTTP transport, caching
    // under the temporary folder; the tests call it again after each t.renew().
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
        // The centre of tile (x, y) at level 3 is ((x + 0.5)·256, (y + 0.5)·256) points, e.g.
        // (1408, 896) for 5/3; at another zoom the map shows a part of that tile or more around
        // it.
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
        // The alpha byte is masked off so the result compares with plain 0xRRGGBB constants; (100,
        // 100) lies inside the one tile the map shows.
        return surface.pixelAt(100, 100) & 0xffffff;
    }

    void settle()
    {
        // Runs the loop until no fetch is pending; a failing ASSERT here returns from settle only,
        // and the test carries on.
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
    // Two draws and two settles, yet one request: the repeat draws came from memory.
    EXPECT_EQ(server.count("/3/5/3.png"), 1);
    ASSERT_FALSE(server.userAgents().empty());
    // rfind at position 0 is a starts-with test on the first request's User-Agent.
    EXPECT_EQ(server.userAgents()[0].rfind("lingdu-wifi/2.1.0", 0), 0u) << server.userAgents()[0];

    // A new environment: empty memory, the same cache folder.
    map.reset();
    t.renew();
    // The renewed environment is pointed at the same server and the same tiles folder again.
    configure();
    auto again = mapOn(5, 3);
    middle(*again);
    settle();
    EXPECT_EQ(middle(*again), kRed);
    // Still one request in all: the tile came back from the disk cache.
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
    // Each case gets its own column, 0 to 6, so no answer can be served from another case's cache
    // entry.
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
        // A second draw and settle after the failure cost no new request: the miss is remembered.
        EXPECT_EQ(server.count(path), 1);
    }
    EXPECT_EQ(TileSource::shared()->memory().count(), 0u);
    EXPECT_EQ(TileSource::shared()->disk().bytes(), 0u);
    // Long enough later, a tile the server now has is asked for again and drawn.
    server.set("/3/0/3.png", TileServer::tile(kRed));
    // Only after missSeconds have passed on the loop's clock is the remembered miss of column 0
    // forgotten, hence its second request.
    t.loop().advance(TileSource::shared()->options().missSeconds + 1);
    auto map = mapOn(0, 3);
    middle(*map);
    settle();
    EXPECT_EQ(middle(*map), kRed);
    EXPECT_EQ(server.count("/3/0/3.png"), 2);
}

TEST_F(MapTiles, WithoutATileSourceTheGridStaysAndNothingIsAsked)
{
    // The empty template disables the source; the other names a port other than the test server's,
    // so it is enabled yet this server is never asked.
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
    // With the gate closed every request waits at the server, so the first frame can only use what
    // memory holds.
    server.close();
    auto source = TileSource::shared();
    // Seeded in memory: the level-3 tile under the map, drawn as 0x0000ff.
    source->memory().put({3, 5, 3}, TileImage::filled(256, 0, 0, 1));
    // At zoom 4 the map wants level-4 tiles; until they arrive the level-3 parent is drawn scaled
    // up.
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
    // The server counts a request before it waits at the gate, so this holds while the fetch is
    // still in flight.
    ASSERT_TRUE(t.loop().runUntil([&] { return server.count("/3/6/3.png") == 1; }));
    map.reset(); // the fetch in flight is cancelled
    settle();
    server.open();
    // The source still serves the next map.
    auto next = mapOn(6, 3);
    middle(*next);
    settle();
    // The cancelled fetch left the source able to serve a new map.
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
    // Room for three decoded tiles of 256 × 256 pixels at 4 bytes each, 786432 bytes.
    o.memoryBytes = 3 * 256 * 256 * 4;
    o.diskBytes = 4 * tileFile;
    t.env().http = std::make_shared<platform::CurlTransport>();
    auto source = std::make_shared<TileSource>(o);
    struct Client : TileClient {
        int arrived = 0;
        void tileArrived(const TileKey&) override { ++arrived; }
    };
    auto client = std::make_shared<Client>();
    // One at a time, so that the order they reach the disk is known.
    for (int x = 0; x < 10; ++x) {
        // Ten tiles along one row of level 4, columns 0 to 9, each waited for before the next.
        source->want(client, {TileKey{4, x, 4}});
        ASSERT_TRUE(t.loop().runUntil([&] { return source->pending() == 0; }));
    }
    EXPECT_EQ(client->arrived, 10);
    EXPECT_EQ(server.total(), 10);
    EXPECT_LE(source->memory().bytes(), o.memoryBytes);
    EXPECT_EQ(source->memory().count(), 3u);
    EXPECT_LE(source->disk().bytes(), o.diskBytes);
    std::size_t onDisk = 0;
    // Summing the files actually in the folder checks the bound on disk, not just the cache's own
    // tally.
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

namespace {

// The colour at (x, y) points of `map` drawn at `scale` pixels per point.
std::uint32_t colourAt(MAMapView& map, double x, double y, double scale)
{
    platform::Surface surface(256, 256, scale);
    cairo_t* cr = surface.createContext();
    platform::Canvas canvas(cr, scale);
    map.drawRect(canvas, map.bounds());
    cairo_destroy(cr);
    // A point becomes a pixel by multiplying by scale, e.g. (128, 128) at scale 2 reads pixel
    // (256, 256).
    return surface.pixelAt(int(x * scale), int(y * scale)) & 0xffffff;
}

} // namespace

TEST_F(MapTiles, WhileALevelIsMissingItsCachedChildrenStandInOverTheParent)
{
    server.close(); // the level shown stays missing
    auto source = TileSource::shared();
    // 2/2/1 is the parent of 3/5/3: 5 / 2 = 2 and 3 / 2 = 1.
    source->memory().put({2, 2, 1}, TileImage::filled(256, 0, 0, 1)); // the parent: blue
    // Three of the four children of 3/5/3 (zooming out from level 4): green, red, white.
    source->memory().put({4, 10, 6}, TileImage::filled(256, 0, 1, 0));
    source->memory().put({4, 11, 6}, TileImage::filled(256, 1, 0, 0));
    source->memory().put({4, 10, 7}, TileImage::filled(256, 1, 1, 1));
    auto map = mapOn(5, 3);
    EXPECT_EQ(colourAt(*map, 64, 64, 1), 0x00ff00u);
    EXPECT_EQ(colourAt(*map, 192, 64, 1), 0xff0000u);
    EXPECT_EQ(colourAt(*map, 64, 192, 1), 0xffffffu);
    EXPECT_EQ(colourAt(*map, 192, 192, 1), 0x0000ffu) << "no child there: the parent shows";
    server.open();
}

TEST_F(MapTiles, AtScaleTwoTilesAreDrawnAtTheirOwnSize)
{
    const struct {
        double zoom, scale;
        int pixels, level;
    } levels[] = {{17.4, 2, 256, 18}, {17.4, 2, 512, 17}, {17, 1, 256, 17},
                  {17, 1, 512, 17},   {19, 2, 256, 19},   {2.6, 2, 256, 4}};
    // At scale 2 with 256-pixel tiles the expected level is deeper than the zoom, 17.4 to 18 and
    // 2.6 to 4, while 512-pixel tiles keep 17; zoom 19 stays 19.
    for (const auto& l : levels)
        EXPECT_EQ(MapTileLayer::tileZoom(l.zoom, l.scale, l.pixels), l.level) << l.zoom << " " << l.scale;

    // A {r} template at scale 2 asks for the "@2x" tiles of 512 pixels, one per 256 points.
    t.env().profile.scale = 2;
    // Scale and template are set before mapOn, and the source's options then show 512-pixel tiles.
    t.env().config.tileURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/{z}/{x}/{y}{r}.png";
    server.set("/3/5/3@2x.png", TileServer::tile(kRed, {}, 512));
    auto map = mapOn(5, 3);
    EXPECT_EQ(TileSource::shared()->options().tilePixels, 512);
    colourAt(*map, 128, 128, 2);
    settle();
    EXPECT_EQ(colourAt(*map, 128, 128, 2), kRed);
    EXPECT_EQ(server.count("/3/5/3@2x.png"), 1);

    // Plain 256-pixel tiles at scale 2 come from one level deeper, four in the same place.
    t.renew();
    configure();
    t.env().profile.scale = 2;
    server.setDefault(TileServer::tile(kRed));
    auto plain = mapOn(5, 3);
    colourAt(*plain, 128, 128, 2);
    settle();
    EXPECT_EQ(colourAt(*plain, 128, 128, 2), kRed);
    // Level 3 at scale 2 becomes level 4: the four children of 3/5/3, while the level-3 tile
    // itself is never asked for.
    for (const char* path : {"/4/10/6.png", "/4/11/6.png", "/4/10/7.png", "/4/11/7.png"})
        EXPECT_EQ(server.count(path), 1) << path;
    EXPECT_EQ(server.count("/3/5/3.png"), 0);
}

TEST_F(MapTiles, AStaleTileIsRevalidatedKeptOnA304AndReplacedWhenChanged)
{
    const std::string path = "/3/5/3.png";
    constexpr std::uint32_t kBlue = 0x2233cc;
    // Each run acts as a later start: renewed environment over the same tiles folder, one draw,
    // settle, then the colour drawn.
    auto run = [&] {
        t.renew(); // an empty memory over the same disk cache, as a later run
        configure();
        auto map = mapOn(5, 3);
        middle(*map);
        settle();
        return middle(*map);
    };
    // max-age=0 makes the stored tile stale at once, so the next run must revalidate.
    server.set(path, TileServer::tile(kRed, {{"ETag", "\"v1\""}, {"Cache-Control", "max-age=0"}}));
    EXPECT_EQ(run(), kRed);
    // "|" means the first request sent neither If-None-Match nor If-Modified-Since.
    EXPECT_EQ(server.validators().back(), "|");

    server.set(path, TileServer::notModified({{"Cache-Control", "max-age=0"}}));
    EXPECT_EQ(run(), kRed) << "304: the stored tile stays";
    EXPECT_EQ(server.validators().back(), "\"v1\"|");

    server.set(path, TileServer::tile(kBlue, {{"ETag", "\"v2\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}}));
    EXPECT_EQ(run(), kBlue) << "the changed tile replaces it";
    // The third request still sent "v1", since the 304 stored no new ETag; its answer brings "v2"
    // and blue.
    EXPECT_EQ(server.validators().back(), "\"v1\"|");
    EXPECT_EQ(server.count(path), 3);

    // Said nothing about its lifetime: fresh for a week, not asked again.
    EXPECT_EQ(run(), kBlue);
    // The blue answer gave no lifetime, so the default week applies and the fourth run asks
    // nothing.
    EXPECT_EQ(server.count(path), 3);

    // Stale and the server gone: the stored tile still shows.
    TileDiskCache::Freshness stale{1, "\"v2\"", ""};
    // The entry's freshness is rewritten with a first field of 1 and the "v2" ETag, making it
    // stale so the next run asks again.
    TileSource::shared()->disk().renew(TileDiskCache::sourceTag(server.urlTemplate()), {3, 5, 3}, stale);
    server.set(path, TileServer::status(503));
    EXPECT_EQ(run(), kBlue);
    EXPECT_EQ(server.count(path), 4);
}

TEST(TileFreshness, CacheControlThenExpiresThenAWeek)
{
    // A fixed clock with a default lifetime of 7 × 24 × 3600 = 604800 seconds; the Expires case
    // expects 1800172800, that is now + 172800 seconds, two days.
    const double now = 1'800'000'000;
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        double until;
    } cases[] = {
        {"nothing said", {}, now + 7 * 24 * 3600},
        {"max-age", {{"Cache-Control", "max-age=3600"}}, now + 3600},
        {"among others, any case", {{"cache-control", "public, Max-Age=86400, immutable"}}, now + 86400},
        {"no-cache", {{"Cache-Control", "no-cache"}}, now},
        {"no-store beats max-age", {{"Cache-Control", "no-store, max-age=60"}}, now},
        {"Expires", {{"Expires", "Sun, 17 Jan 2027 08:00:00 GMT"}}, 1800172800.0},
        {"an unreadable Expires", {{"Expires", "0"}}, now},
        {"max-age beats Expires",
         {{"Expires", "Sun, 17 Jan 2027 08:00:00 GMT"}, {"Cache-Control", "max-age=10"}},
         now + 10},
    };
    for (const auto& c : cases) {
        platform::HttpResponse r;
        r.status = 200;
        r.headers = c.headers;
        EXPECT_DOUBLE_EQ(TileSource::freshUntil(r, now, 7 * 24 * 3600), c.until) << c.what;
    }
}

TEST_F(MapTiles, TheAttributionSitsAboveEverythingAndOpensItsPage)
{
    auto host = std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {320, 568}});
    host->makeKeyAndVisible();
    auto map = MAMapView::initWithFrame({{0, 64}, {320, 504}});
    host->addSubview(map);
    auto attribution = map->attributionView();
    ASSERT_TRUE(attribution);
    EXPECT_EQ(attribution->text(), "© OpenStreetMap contributors");
    // The map is 320 × 504 points, so the attribution's frame ends at the map's bottom-right
    // corner in the map's own coordinates.
    EXPECT_EQ(attribution->frame().maxX(), 320);
    EXPECT_EQ(attribution->frame().maxY(), 504);
    // The owner's controls and the markers come later; the attribution stays on top.
    map->addSubview(std::make_shared<platform::UIView>(platform::CGRect{{0, 400}, {320, 104}}));
    EXPECT_EQ(map->subviews().back(), attribution);
    ASSERT_TRUE(platform::UITouchDriver::tap(*attribution));
    EXPECT_EQ(t.urlOpener().opened(), std::vector<std::string>{"https://www.openstreetmap.org/copyright"});
}
