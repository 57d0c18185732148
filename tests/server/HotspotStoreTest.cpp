#include "server/HotspotStore.h"
#include "server/HotspotSeeder.h"
#include "server/SignKeyStore.h"
#include "server/SqliteStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace server;

namespace {

struct StoreFixture {
    testing_support::TempDir dir;
    SqliteStore store{(dir.path() / "h.db").string(), 2};
};

Hotspot at(const std::string& mac, double lat, double lng, const std::string& pwd = "pw")
{
    Hotspot h;
    h.mac = mac;
    h.ssid = "ssid-" + mac;
    h.pwd = pwd;
    h.lat = lat;
    h.lng = lng;
    return h;
}

} // namespace

TEST(HotspotStore, NearbyMatchesAnExhaustiveSearch)
{
    StoreFixture f;
    SeedPlan plan;
    plan.count = 3000;
    plan.radius = 4000;
    plan.seed = 7;
    auto all = HotspotSeeder::generate(plan, 0, plan.count);
    ASSERT_EQ(f.store.put(all), all.size());

    struct Query {
        double lat, lng, radius;
        std::size_t limit;
    };
    for (auto q :
         {Query{31.2304, 121.4737, 500, 50}, Query{31.2304, 121.4737, 5000, 50}, Query{31.2304, 121.4737, 3000, 7},
          Query{31.25, 121.49, 1500, 200}, Query{31.2304, 121.4737, 20, 50}, Query{0.0, 0.0, 100000, 5}}) {
        std::vector<std::pair<double, std::string>> expected;
        for (const auto& h : all) {
            double d = HotspotStore::geodesicDistance(q.lat, q.lng, h.lat, h.lng);
            if (d <= q.radius)
                expected.emplace_back(d, h.mac);
        }
        std::sort(expected.begin(), expected.end());
        if (expected.size() > q.limit)
            expected.resize(q.limit);
        auto hits = f.store.nearby(q.lat, q.lng, q.radius, q.limit);
        ASSERT_EQ(hits.size(), expected.size()) << q.lat << "," << q.lng << " r=" << q.radius;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].distance, expected[i].first, 1e-6);
            EXPECT_EQ(hits[i].hotspot.mac, expected[i].second);
        }
    }
}

TEST(HotspotStore, BoxesAcrossTheAntimeridianAndNearThePole)
{
    StoreFixture f;
    f.store.put({at("00:00:00:00:00:01", 10.0, 179.9995), at("00:00:00:00:00:02", 10.0, -179.9995),
                 at("00:00:00:00:00:03", 89.9999, 0.0), at("00:00:00:00:00:04", 89.9999, 180.0)});
    auto east = f.store.nearby(10.0, 179.9999, 1000, 10);
    ASSERT_EQ(east.size(), 2u);
    EXPECT_EQ(east[0].hotspot.mac, "00:00:00:00:00:01");
    auto pole = f.store.nearby(90.0, 0.0, 100, 10);
    EXPECT_EQ(pole.size(), 2u);
}

TEST(HotspotStore, PutReplacesByMacAndPasswordsAnswerAnyWrittenForm)
{
    StoreFixture f;
    EXPECT_EQ(f.store.put({at("0:1D:0F:AA:BB:1", 31.0, 121.0, "old"), at("bad mac", 31.0, 121.0),
                           at("00:1d:0f:aa:bb:02", 91.0, 0.0)}),
              1u);
    EXPECT_EQ(f.store.put({at("00:1d:0f:aa:bb:01", 31.1, 121.1, "new")}), 1u);
    EXPECT_EQ(f.store.count(), 1);
    auto found = f.store.passwordsFor({"00:1D:0F:AA:BB:01", "0:1d:f:aa:bb:1", "00:1d:0f:aa:bb:09", "nonsense"});
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"00:1D:0F:AA:BB:01", "new"}, {"0:1d:f:aa:bb:1", "new"}}));
    auto moved = f.store.nearby(31.1, 121.1, 10, 5);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(f.store.nearby(31.0, 121.0, 10, 5).empty());
}

TEST(HotspotSeeder, DemoDataHasNearEntriesAndVariedNames)
{
    SeedPlan plan; // the demo plan of ./run
    auto hotspots = HotspotSeeder::generate(plan, 0, plan.count);
    ASSERT_EQ(hotspots.size(), 400u);
    std::size_t near = 0, withoutPlace = 0;
    std::set<std::string> macs, ssids;
    for (const auto& h : hotspots) {
        double d = HotspotStore::geodesicDistance(plan.lat, plan.lng, h.lat, h.lng);
        EXPECT_LE(d, plan.radius + 1);
        near += d >= 30 && d <= 300;
        withoutPlace += h.displayName.empty();
        macs.insert(h.mac);
        ssids.insert(h.ssid);
        EXPECT_FALSE(h.pwd.empty());
    }
    EXPECT_GE(near, 40u);
    EXPECT_GT(withoutPlace, 0u);
    EXPECT_EQ(macs.size(), hotspots.size());
    for (const char* name : {"CMCC", "CMCC-WEB", "ChinaUnicom", "ChinaNet"})
        EXPECT_TRUE(ssids.count(name)) << name;
    EXPECT_EQ(HotspotSeeder::generate(plan, 10, 1)[0].mac, hotspots[10].mac); // reproducible
}

