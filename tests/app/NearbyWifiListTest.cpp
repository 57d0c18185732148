// The nearby list's logic alone: records in, ordered rows and texts out, no views.
#include "app/NearbyWifiList.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The user position every test uses; `northOfUser` places records relative to it.
constexpr NearbyWifiList::Coordinate kUser{31.2304, 121.4737};

// Only the name and the coordinate strings are set; the distance is filled in later by `sortData`.
std::shared_ptr<LDWiFiRecord> record(const std::string& ssid, std::string lat, std::string lng)
{
    auto r = std::make_shared<LDWiFiRecord>();
    r->setM_ssid(ssid);
    r->setM_lat(std::move(lat));
    r->setM_lng(std::move(lng));
    return r;
}

// A record `metres` north of the user.
std::shared_ptr<LDWiFiRecord> northOfUser(const std::string& ssid, double metres)
{
    double lat, lng;
    // A WGS84 geodesic with azimuth 0 gives the point exactly `metres` due north. Nine decimals
    // keep the parsed point within about 0.1 mm of latitude, well inside the whole metre the rows
    // show.
    GeographicLib::Geodesic::WGS84().Direct(kUser.latitude, kUser.longitude, 0, metres, lat, lng);
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.9f", lat);
    std::snprintf(b, sizeof b, "%.9f", lng);
    return record(ssid, a, b);
}

std::vector<std::string> names(const NearbyWifiList& list)
{
    std::vector<std::string> out;
    for (long row = 0; row < list.count(); ++row)
        out.push_back(list.rowAt(row)->name);
    return out;
}

} // namespace

TEST(NearbyWifiList, RowsAreNearestFirstWithTruncatedMetresAndTheLastRowMarked)
{
    NearbyWifiList list;
    list.setUserPosition(kUser);
    // 2000.99 m shows as "2000m": distances are truncated, not rounded, just as 120.9 becomes 120
    // and 15.2 becomes 15.
    auto unnamed = northOfUser("", 2000.99);
    // A record with no name shows an empty name.
    unnamed->setM_ssid(std::nullopt);
    list.setRecords({northOfUser("Far", 120.9), northOfUser("Near", 15.2), unnamed, northOfUser("Middle", 40.0),
                     northOfUser("Here", 0)});
    list.sortData();

    struct Expected {
        const char* name;
        const char* distance;
    };
    const Expected expected[] = {{"Here", "0m"}, {"Near", "15m"}, {"Middle", "40m"}, {"Far", "120m"}, {"", "2000m"}};
    ASSERT_EQ(list.count(), 5);
    for (long row = 0; row < 5; ++row) {
        auto r = list.rowAt(row);
        ASSERT_TRUE(r) << row;
        EXPECT_EQ(r->name, expected[row].name) << row;
        EXPECT_EQ(r->distance, expected[row].distance) << row;
        EXPECT_EQ(r->last, row == 4) << row;
        EXPECT_EQ(r->record, list.recordAt(row));
        // The record keeps the same whole metres as its text; `atoll` reads "15m" as 15.
        EXPECT_EQ(r->record->m_distance(), std::atoll(expected[row].distance));
    }
    // Negative and too-large indexes, up to the largest long, give null rather than a row.
    for (long outside : {-1L, 5L, std::numeric_limits<long>::max()}) {
        EXPECT_FALSE(list.recordAt(outside)) << outside;
        EXPECT_FALSE(list.rowAt(outside)) << outside;
    }
    // A new answer replaces the rows.
    list.setRecords({northOfUser("Only", 7.7)});
    // A new set of records replaces the old ones entirely, and a single row is both the first and
    // the last.
    list.sortData();
    EXPECT_EQ(names(list), std::vector<std::string>{"Only"});
    EXPECT_TRUE(list.rowAt(0)->last);
}

TEST(NearbyWifiList, ARecordWhoseDistanceCannotBeComputedIsLeftOut)
{
    // Latitudes past ±90, longitudes past 180 or below −180, and texts too large to be finite are
    // rejected; 1e308 is finite but far past 90.
    const std::pair<const char*, const char*> bad[] = {
        {"1e999", "121.47"}, {"-1e999", "121.47"}, {"91", "121.47"},    {"-90.0001", "121.47"},
        {"1e308", "121.47"}, {"31.23", "1e999"},   {"31.23", "-1e999"}, {"31.23", "180.0001"},
        {"31.23", "-181"},   {"31.23", "360"},     {"1e999", "-1e999"}, {"9e99999999999", "0"},
    };
    for (auto [lat, lng] : bad) {
        NearbyWifiList list;
        list.setUserPosition(kUser);
        list.setRecords({northOfUser("Good", 25.4), record("Bad", lat, lng), northOfUser("AlsoGood", 10)});
        list.sortData();
        EXPECT_EQ(names(list), (std::vector<std::string>{"AlsoGood", "Good"})) << lat << ", " << lng;
        // The rejected record drops out, and its neighbours keep their order and their truncated
        // distances (25.4 → "25m").
        EXPECT_EQ(list.rowAt(1)->distance, "25m") << lat << ", " << lng;
    }
    // The edges of the globe still count, and texts that read as no number read as 0.
    for (auto [lat, lng] : {std::pair{"90", "180"}, std::pair{"-90", "-180"}, std::pair{"abc", ""}}) {
        // The bounds ±90 and ±180 themselves are accepted, and unreadable or empty text becomes 0.
        NearbyWifiList list;
        list.setUserPosition(kUser);
        list.setRecords({record("Edge", lat, lng)});
        list.sortData();
        EXPECT_EQ(list.count(), 1) << lat << ", " << lng;
    }
    // A user position off the globe places nothing.
    for (double off : {std::nan(""), std::numeric_limits<double>::infinity(), 95.0}) {
        // A NaN, infinite or 95° user latitude places no record at all.
        NearbyWifiList list;
        list.setUserPosition({off, 0});
        list.setRecords({northOfUser("Good", 25)});
        list.sortData();
        EXPECT_EQ(list.count(), 0) << off;
    }
}

TEST(NearbyWifiList, BeforeAnyPositionDistancesAreFromZeroZeroAndNoSearchMayStart)
{
    NearbyWifiList list;
    EXPECT_FALSE(list.hasUserPosition());
    EXPECT_FALSE(list.canSearch());
    list.setRecords({record("East", "0", "0.001"), record("Origin", "0", "0")});
    list.sortData();
    EXPECT_EQ(names(list), (std::vector<std::string>{"Origin", "East"}));
    // With no position set, distances are measured from 0,0: 0.001° of longitude on the equator is
    // about 111.3 m, truncated to "111m".
    EXPECT_EQ(list.rowAt(1)->distance, "111m");

    list.setUserPosition(kUser);
    EXPECT_TRUE(list.canSearch());
    EXPECT_EQ(list.userPosition().latitude, kUser.latitude);
}

TEST(NearbyWifiList, OneRefreshAtATime)
{
    NearbyWifiList list;
    EXPECT_FALSE(list.isRefreshing());
    // `beginRefresh` succeeds only while no refresh is running, and a second call fails until
    // `endRefresh`.
    EXPECT_TRUE(list.beginRefresh());
    EXPECT_TRUE(list.isRefreshing());
    EXPECT_FALSE(list.beginRefresh());
    list.endRefresh();
    EXPECT_FALSE(list.isRefreshing());
    EXPECT_TRUE(list.beginRefresh());
}
