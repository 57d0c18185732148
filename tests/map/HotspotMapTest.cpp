// The map screen's logic alone: fixes, markers, images and texts, no views.
#include "map/HotspotMap.h"

#include <gtest/gtest.h>

namespace {

// Each field is optional, so a test can leave a field unset (nullopt), which is not the same as an
// empty string.
std::shared_ptr<LDWiFiRecord> record(std::optional<std::string> ssid, std::optional<std::string> lat,
                                     std::optional<std::string> lng)
{
    auto r = std::make_shared<LDWiFiRecord>();
    r->setM_ssid(std::move(ssid));
    r->setM_lat(std::move(lat));
    r->setM_lng(std::move(lng));
    return r;
}

} // namespace

TEST(HotspotMap, OnlyTheFirstFixCounts)
{
    HotspotMap map;
    // Before any fix the position reads as zero.
    EXPECT_DOUBLE_EQ(map.userPosition().latitude, 0);
    EXPECT_TRUE(map.setUserPosition({31.23, 121.47}));
    // Only the first fix returns true. The next line shows that later fixes still replace the
    // stored position.
    EXPECT_FALSE(map.setUserPosition({31.24, 121.48}));
    EXPECT_DOUBLE_EQ(map.userPosition().latitude, 31.24);
}

TEST(HotspotMap, MarkersForRecordsWithAPositionInListOrder)
{
    HotspotMap map;
    // Dropped records: a missing latitude, latitude 95, non-numeric text, longitude 181, and a
    // null record. Kept records: "1e1", which parses as 10, a negative latitude, and 0,0, so zero
    // is not treated as missing.
    map.setRecords({record("a", "31.1", "121.1"), record("null lat", std::nullopt, "121"), record("b", "-5", "1e1"),
                    record("off the globe", "95", "121"), record("text", "north", "121"), record("lng", "31", "181"),
                    nullptr, record("c", "0", "0")});
    auto markers = map.markers();
    std::vector<std::string> names;
    for (auto& m : markers)
        names.push_back(*m.record->m_ssid());
    // The survivors keep their order in the input list.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(markers[1].coordinate.latitude, -5);
    EXPECT_DOUBLE_EQ(markers[1].coordinate.longitude, 10);
}

TEST(HotspotMap, MarkerImageByExactNetworkName)
{
    // Names match exactly and case-sensitively. "CMCC-WEB" shares the CMCC image, but lowercase,
    // uppercase, a trailing space, a missing name or an empty name all fall back to the default.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"CMCC", "id_map_yd"},         {"CMCC-WEB", "id_map_yd"},          {"ChinaUnicom", "id_map_lt"},
        {"ChinaNet", "id_map_dx"},     {"chinanet", "wifi_icon_locate"},   {"CHINANET", "wifi_icon_locate"},
        {"CMCC ", "wifi_icon_locate"}, {std::nullopt, "wifi_icon_locate"}, {"", "wifi_icon_locate"}};
    for (const auto& [ssid, image] : cases)
        EXPECT_EQ(HotspotMap::hotspotImageName(ssid), image) << ssid.value_or("(none)");
    // A null record stands for the user's own position and gets its own image.
    EXPECT_EQ(HotspotMap::markerImageName(nullptr), "icon_mylocat");
    EXPECT_EQ(HotspotMap::markerImageName(record("CMCC", "0", "0")), "id_map_yd");
}

TEST(HotspotMap, CalloutTexts)
{
    HotspotMap map;
    auto r = record("Cafe", "31.2304", "121.4737");
    // Contact info that is unset or empty both give the placeholder.
    EXPECT_EQ(HotspotMap::placeText(*r), "暂无地址信息");
    r->setM_contactinfo("");
    EXPECT_EQ(HotspotMap::placeText(*r), "暂无地址信息");
    r->setM_contactinfo("南京东路 1 号");
    EXPECT_EQ(HotspotMap::placeText(*r), "南京东路 1 号");

    // 0.001° of latitude here is about 110.9 m; rounded to the nearest metre.
    map.setUserPosition({31.2294, 121.4737});
    // The user is 0.001° south of the hotspot: about 110.9 m, shown as "111m".
    EXPECT_EQ(map.distanceText(*r), "111m");
    map.setUserPosition({31.2304, 121.4737});
    EXPECT_EQ(map.distanceText(*r), "0m");
    map.setUserPosition({31.23094, 121.4737});
    // A difference of 0.00054° is about 59.9 m, which rounds to "60m".
    EXPECT_EQ(map.distanceText(*r), "60m") << "59.9 m rounds up";
}

TEST(HotspotMap, RadiusAlertAndRoutes)
{
    // Half of the 504-point map height (568 minus 64) is 252 points; 252 × 2.0 m per point = 504
    // m.
    EXPECT_DOUBLE_EQ(HotspotMap::searchRadius(2.0, 568), 504);
    EXPECT_EQ(HotspotMap::locationAlertMessage(5),
              "此功能需要访问您的定位服务，请到系统设置->定位服务中开启凌渡WiFi开关。");
    // Only version 5 gets the shorter settings path; versions 4, 6, 7 and 8 all get the message
    // with the extra privacy step.
    for (int v : {4, 6, 7, 8})
        EXPECT_EQ(HotspotMap::locationAlertMessage(v),
                  "此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。");

    HotspotMap map;
    map.setUserPosition({31.2304, 121.4737});
    auto target = record("Cafe", "31.24", "121.48");
    // On version 5 the configured host is used. The start is the user's fix and the end is the
    // record, both with six decimals.
    EXPECT_EQ(map.routeURL(*target, 5, "maps.example.org"),
              "http://maps.example.org/maps?saddr=31.230400,121.473700&daddr=31.240000,121.480000&dirfl=d");
    // On version 8 the host argument is ignored. The URL uses the OpenStreetMap directions form,
    // with the comma encoded as %2C and the semicolon as %3B.
    EXPECT_EQ(
        map.routeURL(*target, 8, "ignored"),
        "https://www.openstreetmap.org/directions?engine=fossgis_osrm_car&route=31.230400%2C121.473700%3B31.240000%"
        "2C121.480000");
    // A record without a latitude yields no URL.
    EXPECT_FALSE(map.routeURL(*record("x", std::nullopt, "1"), 8, "h"));
}
