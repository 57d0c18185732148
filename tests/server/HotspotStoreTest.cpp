#include "server/HotspotStore.h"
#include "server/HotspotSeeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace server;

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
