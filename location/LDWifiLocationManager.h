#pragma once
// The store of the search position, the user's position and the search
// radius, and distances in metres. Screens write on the main thread; request threads
// read, so every value is read and written under one lock. Its own positioning runs
// on the main loop over the environment's position source.
#include "location/LDWifiLocationManagerProtocol.h"
#include "platform/foundation/GuardedWeak.h"
#include "platform/foundation/MainLoop.h"
#include "platform/positioning/CLLocationManager.h"

#include <memory>
#include <mutex>

class LDWifiLocationManager final : public platform::CLLocationManagerDelegate,
                                    public std::enable_shared_from_this<LDWifiLocationManager> {
public:
    // The environment's store, made on first use.
    static std::shared_ptr<LDWifiLocationManager> sharedHelper();

    void setCurrentLocation(double latitude, double lng, double alt);
    double getLatitude() const;
    double getLongitude() const;
    double getAltitude() const;
    double mapcenter_latitude() const { return getLatitude(); }
    double mapcenter_longitude() const { return getLongitude(); }
    double mapcenter_altitude() const { return getAltitude(); }
    void setMapcenter_latitude(double v);
    void setMapcenter_longitude(double v);
    void setMapcenter_altitude(double v);

    double user_latitude() const;
    double user_longitude() const;
    double user_altitude() const;
    void setUser_latitude(double v);
    void setUser_longitude(double v);
    void setUser_altitude(double v);
    double mapRadious() const;
    void setMapRadious(double metres);

    // The search position and radius read together, as one request needs them.
    struct SearchArea {
        double latitude, longitude, radius;
    };
    SearchArea searchArea() const;

    // Metres from (otherLat, other_Lon) to (self_Lat, self_Lon) on the WGS-84 ellipsoid.
    static double distanceBetweenTwoLocationOtherLat(double otherLat, double other_Lon, double self_Lat,
                                                     double self_Lon);
    // Metres from (latitude, longitude) to the user's position.
    double distanceBetweenTagetAndUserLocation(double latitude, double other_Lat) const;

    std::weak_ptr<LDWifiLocationManagerProtocol> protocol() const;
    void setProtocol(std::weak_ptr<LDWifiLocationManagerProtocol> protocol);

    void requestAuthetion();
    void startLocation();
    void locationTimeout();
    int updateCount() const;
    bool isLocating() const;

    // CLLocationManagerDelegate
    void locationManager(platform::CLLocationManager&, platform::CLAuthorizationStatus status) override;
    void locationManager(platform::CLLocationManager&, const platform::CLLocation& newLocation,
                         const std::optional<platform::CLLocation>& oldLocation) override;
    void locationManager(platform::CLLocationManager&, const platform::CLError& error) override;

private:
    void stopLocating();
    bool systemAtLeast8() const;

    mutable std::mutex m_mutex;
    int m_updateCount = 0;
    std::shared_ptr<platform::CLLocationManager> m_locationManager;
    std::shared_ptr<platform::MainLoop> m_timerLoop;
    std::optional<platform::MainLoop::TimerId> m_timer;
    double m_latitude = 0, m_longitude = 0, m_altitude = 0;
    platform::GuardedWeak<LDWifiLocationManagerProtocol> m_protocol;
    double m_mapcenterLatitude = 0, m_mapcenterLongitude = 0, m_mapcenterAltitude = 0;
    double m_userLatitude = 0, m_userLongitude = 0, m_userAltitude = 0;
    double m_mapRadious = 0;
};
