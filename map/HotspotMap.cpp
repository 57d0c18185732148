/*
 * Turns hotspot records into what the map shows. Each record whose latitude and longitude parse
 * within range gets a marker. Records also get an icon and an address text, and a distance label
 * from the user's position. The map scale gives a search radius, and the system major version
 * chooses the form of the directions link.
 */
#include "map/HotspotMap.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/DecimalNumber.h"

#include <cmath>
#include <cstdio>

bool HotspotMap::setUserPosition(Coordinate position)
{
    // Returns true only the first time a position is set.
    bool first = !m_user;
    m_user = position;
    return first;
}

std::optional<HotspotMap::Coordinate> HotspotMap::positionOf(const LDWiFiRecord& record)
{
    if (!record.m_lat() || !record.m_lng())
        return std::nullopt;
    auto lat = platform::decimalNumber(*record.m_lat());
    auto lng = platform::decimalNumber(*record.m_lng());
    // Coordinates that don't parse, or fall outside ±90 latitude or ±180 longitude, give no
    // position, so the record gets no marker and no route.
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return std::nullopt;
    return Coordinate{*lat, *lng};
}

std::vector<HotspotMap::Marker> HotspotMap::markers() const
{
    std::vector<Marker> out;
    for (const auto& r : m_records)
        if (r)
            if (auto p = positionOf(*r))
                out.push_back({*p, r});
    return out;
}

std::string HotspotMap::hotspotImageName(const std::optional<std::string>& ssid)
{
    const std::string name = ssid.value_or("");
    // Matching is exact and case-sensitive; a missing SSID, or any other, gets the generic icon.
    if (name == "CMCC" || name == "CMCC-WEB")
        return "id_map_yd";
    if (name == "ChinaUnicom")
        return "id_map_lt";
    if (name == "ChinaNet")
        return "id_map_dx";
    return "wifi_icon_locate";
}

std::string HotspotMap::markerImageName(const Record& record)
{
    return record ? hotspotImageName(record->m_ssid()) : "icon_mylocat";
}

std::string HotspotMap::placeText(const LDWiFiRecord& record)
{
    const auto& place = record.m_contactinfo();
    return place && !place->empty() ? *place : "暂无地址信息";
}

std::string HotspotMap::distanceText(const LDWiFiRecord& record) const
{
    // A record without a usable position is measured from a default-built coordinate.
    auto target = positionOf(record).value_or(Coordinate{});
    auto from = userPosition();
    double metres = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(target.latitude, target.longitude,
                                                                              from.latitude, from.longitude);
    char text[64];
    // Rounded to whole metres, so 1234.6 gives "1235m"; a non-finite distance prints as "0m".
    std::snprintf(text, sizeof text, "%.0fm", std::isfinite(metres) ? metres : 0.0);
    return text;
}

double HotspotMap::searchRadius(double metersPerPoint, double screenHeight)
{
    // Half the visible height, after 64 points are taken off, in metres. At 2 m per point on a
    // 664-point screen: 2 × 600 × 0.5 = 600 m.
    return metersPerPoint * (screenHeight - 64) * 0.5;
}

std::string HotspotMap::locationAlertMessage(int majorVersion)
{
    return majorVersion == 5 ? "此功能需要访问您的定位服务，请到系统设置->定位服务中开启凌渡WiFi开关。"
                             : "此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。";
}

std::optional<std::string> HotspotMap::routeURL(const LDWiFiRecord& target, int majorVersion,
                                                const std::string& legacyHost) const
{
    auto to = positionOf(target);
    if (!to)
        return std::nullopt;
    auto from = userPosition();
    char query[256];
    // Versions 5 and below get a plain-HTTP link on the given host, with start and destination
    // passed as saddr and daddr.
    if (majorVersion <= 5) {
        std::snprintf(query, sizeof query, "/maps?saddr=%f,%f&daddr=%f,%f&dirfl=d", from.latitude, from.longitude,
                      to->latitude, to->longitude);
        return "http://" + legacyHost + query;
    }
    // OpenStreetMap's directions page: public, needs no account or key, and opens in any
    // desktop browser with the route drawn; driving, as the phone's map was asked for.
    std::snprintf(query, sizeof query, "/directions?engine=fossgis_osrm_car&route=%.6f%%2C%.6f%%3B%.6f%%2C%.6f",
                  from.latitude, from.longitude, to->latitude, to->longitude);
    return std::string("https://www.openstreetmap.org") + query;
}
