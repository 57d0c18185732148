/*
 * These tests check the demo hotspot generator and the seeder that stores its output. They check
 * what the default plan produces, and that generate(plan, first, count) yields the same hotspot
 * for an index whether it is made alone or in a full run. They check how seed() splits a plan into
 * batches, reports progress and obeys a stop request, using a store that only records what it is
 * given. They also check that a large plan comes out cell by cell yet still covers its disc
 * evenly.
 */
#include "server/HotspotStore.h"
#include "server/HotspotSeeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

using namespace server;

TEST(HotspotSeeder, DemoDataHasNearEntriesAndVariedNames)
{
    // A default SeedPlan yields 400 hotspots around plan.lat and plan.lng, none farther than
    // plan.radius, with one metre of slack for rounding.
    SeedPlan plan; // the demo plan of ./run
    auto hotspots = HotspotSeeder::generate(plan, 0, plan.count);
    ASSERT_EQ(hotspots.size(), 400u);
    std::size_t near = 0, withoutPlace = 0;
    std::set<std::string> macs, ssids;
    for (const auto& h : hotspots) {
        double d = HotspotStore::geodesicDistance(plan.lat, plan.lng, h.lat, h.lng);
        EXPECT_LE(d, plan.radius + 1);
        // This counts hotspots 30 to 300 m from the centre; at least 40 of the 400, a tenth, must
        // fall in that ring.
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
    // Index 10 alone must match index 10 of the full run, so any slice of the plan can be built
    // independently.
    EXPECT_EQ(HotspotSeeder::generate(plan, 10, 1)[0].mac, hotspots[10].mac); // reproducible
}

namespace {

// Records what a seeding stores, batch by batch.
class RecordingStore : public HotspotStore {
public:
    std::size_t put(const std::vector<Hotspot>& hotspots) override
    {
        batches.push_back(hotspots.size());
        for (const auto& h : hotspots)
            macs.insert(h.mac);
        return hotspots.size();
    }
    // Distinct macs are counted, so a hotspot stored twice would leave count below outcome.stored.
    std::int64_t count() override { return std::int64_t(macs.size()); }
    std::vector<NearbyHit> nearby(double, double, double, std::size_t) override { return {}; }
    std::map<std::string, std::string> passwordsFor(const std::vector<std::string>&) override { return {}; }
    std::vector<Hotspot> inBox(double, double, double, double, const std::string&, std::size_t) override
    {
        return {};
    }
    std::optional<std::string> meta(const std::string&) override { return {}; }
    void setMeta(const std::string&, const std::string&) override { }

    std::vector<std::size_t> batches;
    std::set<std::string> macs;
};

} // namespace

TEST(HotspotSeeder, StoresEveryHotspotOnceInBatchesAndStopsBetweenThem)
{
    SeedPlan plan;
    plan.count = 123; // runs of 50: the last run and its last batch are short
    std::set<std::string> expected;
    for (const auto& h : HotspotSeeder::generate(plan, 0, plan.count))
        expected.insert(h.mac);

    RecordingStore store;
    std::vector<std::size_t> reported;
    SeedControl control;
    // With batches of 5, the 123 hotspots give 24 full batches and one of 3, and progress is
    // reported after each batch with the running total: 5, 10, … 123.
    control.batch = 5;
    control.progress = [&](std::size_t stored) { reported.push_back(stored); };
    auto outcome = HotspotSeeder::seed(store, plan, control);
    EXPECT_EQ(outcome.stored, 123u);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(store.macs, expected);
    ASSERT_EQ(store.batches.size(), 25u);
    EXPECT_TRUE(std::all_of(store.batches.begin(), store.batches.end() - 1, [](std::size_t n) { return n == 5; }));
    EXPECT_EQ(store.batches.back(), 3u);
    ASSERT_EQ(reported.size(), 25u);
    EXPECT_EQ(reported[0], 5u);
    EXPECT_EQ(reported.back(), 123u);

    RecordingStore stopped;
    control.progress = {};
    // The stop check returns true once two batches have been stored, so seeding ends between
    // batches with 2 × 5 = 10 hotspots and outcome.stopped set.
    control.stopRequested = [&] { return stopped.batches.size() == 2; };
    outcome = HotspotSeeder::seed(stopped, plan, control);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.stored, 10u);
    EXPECT_EQ(stopped.macs.size(), 10u);
}

TEST(HotspotSeeder, ManyHotspotsComeCellByCellYetCoverTheDiscEvenly)
{
    SeedPlan plan;
    plan.count = 40000; // four cells: the inner disc first, then three sectors of the ring around it
    plan.radius = 1000;
    // A nearShare of 0 keeps the near cluster out of the plan, so only the cell layout shapes the
    // distribution.
    plan.nearShare = 0;
    auto hotspots = HotspotSeeder::generate(plan, 0, plan.count);
    ASSERT_EQ(hotspots.size(), plan.count);
    std::set<std::string> macs;
    std::size_t inner = 0, firstQuarterInner = 0;
    std::array<std::size_t, 4> quadrants{};
    for (std::size_t i = 0; i < hotspots.size(); ++i) {
        const auto& h = hotspots[i];
        macs.insert(h.mac);
        double d = HotspotStore::geodesicDistance(plan.lat, plan.lng, h.lat, h.lng);
        ASSERT_LE(d, plan.radius + 0.01) << i;
        // The inner disc of half the radius holds a quarter of the disc's area, so an even spread
        // puts about 25% of the hotspots inside it.
        inner += d < plan.radius / 2;
        firstQuarterInner += i < plan.count / 4 && d < plan.radius / 2;
        // The quadrant index adds 2 for north of the centre and 1 for east, giving 0 = south-west,
        // 1 = south-east, 2 = north-west and 3 = north-east.
        quadrants[(h.lat > plan.lat ? 2 : 0) + (h.lng > plan.lng ? 1 : 0)]++;
    }
    EXPECT_EQ(macs.size(), plan.count);
    // The first 10000 hotspots must all lie in the inner disc, because that cell is emitted whole
    // before the ring's sectors.
    EXPECT_EQ(firstQuarterInner, plan.count / 4); // map order: the inner cell comes first, whole
    EXPECT_NEAR(double(inner) / double(plan.count), 0.25, 0.01); // yet uniform over the area
    for (std::size_t n : quadrants)
        EXPECT_NEAR(double(n) / double(plan.count), 0.25, 0.01);
}
