#pragma once
// The map screen without its views: the user's last fix, the hotspots of the last
// search, which of them get a marker and where, the texts of a callout, the marker
// images, the search radius, the location alert and the route addresses. The screen's
// controller (LDWFMapViewController) wires these to the map, the callout and the
// managers; see app/NearbyWifiList.h for how screens are split. Main thread only.
#include "platform/mapkit/MapProjection.h"
#include "service/LDWiFiRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HotspotMap {
public:
    using Record = std::shared_ptr<LDWiFiRecord>;
    using Coordinate = mapkit::CLLocationCoordinate2D;
    struct Marker {
        Coordinate coordinate;
        Record record;
    };

    // Keeps the fix; true for the first one, which centres the map and starts a search.
    bool setUserPosition(Coordinate position);
    bool hasUserPosition() const { return m_user.has_value(); }
    // (0, 0) before the first fix.
    Coordinate userPosition() const { return m_user.value_or(Coordinate{}); }

    void setRecords(std::vector<Record> records) { m_records = std::move(records); }
    const std::vector<Record>& records() const { return m_records; }
    // One marker per record with a position, in list order. A latitude or longitude that
    // is absent, not a number, or off the globe gets no marker.
    std::vector<Marker> markers() const;
    static std::optional<Coordinate> positionOf(const LDWiFiRecord& record);

    // Image of a hotspot's marker by its exact network name.
    static std::string hotspotImageName(const std::optional<std::string>& ssid);
    // Image of a marker's view: a marker without a hotspot gets the user-position image.
    static std::string markerImageName(const Record& record);
    // Callout texts: the place, or "暂无地址信息"; whole metres from the last fix, "120m".
    static std::string placeText(const LDWiFiRecord& record);
    std::string distanceText(const LDWiFiRecord& record) const;

    // Metres of half the screen height below the bar at the map's scale.
    static double searchRadius(double metersPerPoint, double screenHeight);
    // The location alert's message for the platform's major version.
    static std::string locationAlertMessage(int majorVersion);

    // Directions from the last fix to the hotspot. Version 6 and later: a public web
    // map's directions page a desktop browser can follow; 5 and earlier: "/maps?saddr=…"
    // on `legacyHost` over plain HTTP.
    std::optional<std::string> routeURL(const LDWiFiRecord& target, int majorVersion,
                                        const std::string& legacyHost) const;

private:
    std::optional<Coordinate> m_user;
    std::vector<Record> m_records;
};
