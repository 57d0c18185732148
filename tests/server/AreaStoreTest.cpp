// The hotspots inside a box, page by page, from both stores alike: what a downloaded
// area is made of.
#include "server/ServiceProtocol.h"
#include "server/Store.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace server;

namespace {

// This selects the backend that each parameterised test runs against.
enum class Kind { Sqlite, Postgres };

Hotspot at(int i, double lat, double lng)
{
    char mac[32];
    // The high and low bytes of i fill the last two octets in zero-padded hex, so i = 65 gives
    // "02:00:00:00:00:41". Macs stay distinct below 65536, and their text order matches i.
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    Hotspot h;
    h.mac = mac;
    h.ssid = "ssid" + std::to_string(i);
    h.pwd = "pw";
    h.lat = lat;
    h.lng = lng;
    return h;
}

// The grid steps by 0.01°: y = 7 gives 31.27 and x = 7 gives 121.47, the far corner of the "whole
// grid" box.
double gridLat(int y) { return 31.20 + 0.01 * y; }
double gridLng(int x) { return 121.40 + 0.01 * x; }

class AreaStoreTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        std::string location = (dir.path() / "store.db").string();
        if (GetParam() == Kind::Postgres) {
            LINGDU_POSTGRES_OR_SKIP(cluster);
            // The Postgres case replaces the file path with a fresh database from the cluster.
            location = cluster->freshDatabase();
        }
        store = Store::open(location, 2);
        // A grid of 8 × 8 around Shanghai, a row on the box's edges, both sides of ±180°.
        int i = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                all.push_back(at(i++, gridLat(y), gridLng(x)));
        all.push_back(at(i++, -16.5, 179.95));
        all.push_back(at(i++, -16.5, 180.0));
        all.push_back(at(i++, -16.5, -179.95));
        all.push_back(at(i++, -16.5, -179.0)); // outside the box below
        // Inserted in an order unlike the macs'.
        std::vector<Hotspot> shuffled(all.rbegin(), all.rend());
        // All 68 hotspots have distinct macs, so each one must be stored.
        ASSERT_EQ(store->put(shuffled), all.size());
    }
    std::vector<std::string> expected(const AreaBox& box) const
    {
        std::vector<std::string> macs;
        for (const auto& h : all) {
            // Edges are inclusive, and a box with west > east wraps the antimeridian. In box
            // {179.9, -179.5}, longitudes 179.95, 180.0 and -179.95 count and -179.0 does not,
            // giving 3.
            bool lngIn = box.west <= box.east ? (h.lng >= box.west && h.lng <= box.east)
                                              : (h.lng >= box.west || h.lng <= box.east);
            if (h.lat >= box.south && h.lat <= box.north && lngIn)
                macs.push_back(h.mac);
        }
        // The sort matches the mac order in which the store pages.
        std::sort(macs.begin(), macs.end());
        return macs;
    }
    // Every page of `limit` after the last mac of the one before, until one comes short.
    std::vector<std::string> paged(const AreaBox& box, std::size_t limit) const
    {
        std::vector<std::string> macs;
        std::string after;
        // The cap of 100 pages ends the loop even if the store never returns a short page.
        for (int pages = 0; pages < 100; ++pages) {
            auto page = store->inArea(box, after, limit);
            for (const auto& h : page)
                macs.push_back(h.mac);
            // A page exactly as long as limit forces one more call, so 20 hits with limit 1 take
            // 21 calls, the last one empty.
            if (page.size() < limit)
                break;
            after = page.back().mac;
        }
        return macs;
    }

    testing_support::TempDir dir;
    std::unique_ptr<Store> store;
    std::vector<Hotspot> all;
};

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(AreaStoreTest, PagesByMacCoverTheBoxEdgesIncludedAndNothingElse)
{
    // Fields run south, west, north, east. In the last box, west 180 exceeds east -180, so only
    // points at exactly ±180° count.
    const AreaBox boxes[] = {
        {gridLat(2), gridLng(2), gridLat(5), gridLng(6)}, // edges on grid lines
        {31.20, 121.40, 31.27, 121.47}, // the whole grid
        {31.2301, 121.4301, 31.2399, 121.4399}, // between grid lines: nothing
        {-17, 179.9, -16, -179.5}, // across the antimeridian
        {-17, 180, -16, -180}, // the meridian alone
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(testing::Message() << box.south << "," << box.west << " – " << box.north << "," << box.east);
        auto want = expected(box);
        // A limit of 1 gives single-hit pages, 7 leaves a short last page, and 1000 fetches
        // everything in one call.
        for (std::size_t limit : {1u, 7u, 1000u})
            EXPECT_EQ(paged(box, limit), want) << "pages of " << limit;
    }
    // Rows y = 2..5 times columns x = 2..6 give 4 × 5 = 20.
    EXPECT_EQ(expected(boxes[0]).size(), 20u);
    EXPECT_EQ(expected(boxes[3]).size(), 3u);
}

TEST_P(AreaStoreTest, ABoxThatIsNoBoxHoldsNothing)
{
    // In turn: south above north, south below -90, and east beyond 180.
    for (const auto& box : {AreaBox{31.3, 121.4, 31.2, 121.5}, AreaBox{-91, 0, 0, 1}, AreaBox{0, 0, 1, 181}})
        EXPECT_TRUE(store->inArea(box, "", 10).empty());
}

INSTANTIATE_TEST_SUITE_P(BothStores, AreaStoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), kindName);

TEST(AreaPayload, BoxAndPageTokenAreReadStrictly)
{
    using nlohmann::json;
    const json box = {{"south", 31.2}, {"west", "121.4"}, {"north", 31.3}, {"east", 121.5}};
    auto with = [&](json token) {
        json p = box;
        p["token"] = std::move(token);
        return ServiceProtocol::readAreaPayload(p);
    };
    auto first = ServiceProtocol::readAreaPayload(box);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->served, 0u);
    EXPECT_EQ(first->afterMac, "");
    EXPECT_DOUBLE_EQ(first->box.west, 121.4);
    // The token has the form "served:mac": a count of hotspots already sent and the mac to
    // continue after.
    auto later = with("2000:02:00:00:00:00:7f");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->served, 2000u);
    EXPECT_EQ(later->afterMac, "02:00:00:00:00:7f");
    EXPECT_TRUE(with(""));
    // These are rejected: no colon, a bare count, an empty count, a negative count, upper-case
    // hex, text that is no mac, and a non-string.
    for (const json& bad : {json("x"), json("12"), json(":02:00:00:00:00:7f"), json("-1:02:00:00:00:00:7f"),
                            json("1:02:00:00:00:00:7F"), json("1:' OR 1=1 --"), json(5)})
        EXPECT_FALSE(with(bad)) << bad.dump();
    // These are rejected: not an object, no east, south above north, and east out of range.
    for (const json& bad : {json::array(), json{{"south", 31.2}, {"west", 121.4}, {"north", 31.3}},
                            json{{"south", 32}, {"west", 121.4}, {"north", 31.3}, {"east", 121.5}},
                            json{{"south", 31.2}, {"west", 121.4}, {"north", 31.3}, {"east", 190}}})
        EXPECT_FALSE(ServiceProtocol::readAreaPayload(bad)) << bad.dump();
}

TEST(AreaRateLimit, EachDeviceHasItsShareWithinAWindow)
{
    // Each device may make two calls per 60 s. For "a", the third call is refused at 2 and still
    // at 59.9, and allowed again at 60; "b" is counted on its own.
    AreaRateLimit limit(2, 60);
    EXPECT_TRUE(limit.allow("a", 0));
    EXPECT_TRUE(limit.allow("a", 1));
    EXPECT_FALSE(limit.allow("a", 2));
    EXPECT_TRUE(limit.allow("b", 2));
    EXPECT_FALSE(limit.allow("a", 59.9));
    EXPECT_TRUE(limit.allow("a", 60));
}

} // namespace
