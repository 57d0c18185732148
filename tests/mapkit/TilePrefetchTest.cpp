// Tiles fetched ahead for a downloaded area: which, how many, and from which sources.
#include "platform/mapkit/TilePrefetch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using mapkit::TilePrefetch;

TEST(TilePrefetch, TilesOfABoxByLevelWithinTheBound)
{
    // A few hundred metres in Shanghai: every level from 12 to 17.
    auto small = TilePrefetch::tilesOf(31.228, 121.470, 31.233, 121.477);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small.front().z, TilePrefetch::kMinZoom);
    EXPECT_EQ(small.back().z, TilePrefetch::kMaxZoom);
    EXPECT_EQ(std::set<mapkit::TileKey>(small.begin(), small.end()).size(), small.size());
    for (const auto& k : small)
        EXPECT_TRUE(k.valid());

    // A whole province: the coarse levels only, never more than the bound.
    auto large = TilePrefetch::tilesOf(30.0, 119.0, 32.5, 122.0);
    EXPECT_LE(large.size(), TilePrefetch::kMaxTiles);
    EXPECT_EQ(large.front().z, TilePrefetch::kMinZoom);
    EXPECT_LT(large.back().z, TilePrefetch::kMaxZoom);

    // Across the 180th meridian: columns from both ends of the world.
    auto wrapped = TilePrefetch::tilesOf(-16.6, 179.99, -16.5, -179.99);
    std::set<std::int64_t> columns;
    for (const auto& k : wrapped)
        if (k.z == TilePrefetch::kMinZoom)
            columns.insert(k.x);
    EXPECT_EQ(columns, (std::set<std::int64_t>{0, (1 << TilePrefetch::kMinZoom) - 1}));

    EXPECT_TRUE(TilePrefetch::tilesOf(32, 121, 31, 122).empty());
}

TEST(TilePrefetch, OnlyTheServicesOwnTilesOrADeclaredSourceAreFetchedInBulk)
{
    testing_support::TestEnvironment t;
    auto& config = t.env().config;
    config.webHost = "127.0.0.1:18686";
    config.tileURL = "";
    EXPECT_FALSE(TilePrefetch::allowed());
    config.tileURL = "http://127.0.0.1:18686/tiles/{z}/{x}/{y}.png";
    EXPECT_TRUE(TilePrefetch::allowed());
    config.tileURL = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    EXPECT_FALSE(TilePrefetch::allowed());
    EXPECT_EQ(TilePrefetch::fetch(31.228, 121.470, 31.233, 121.477), 0u);
    EXPECT_TRUE(t.http().requests().empty());
    config.tilePrefetch = true;
    EXPECT_TRUE(TilePrefetch::allowed());
}
