/*
 * Keeps one location store per environment, holding the search position, the user's position and
 * the search radius, each read and written under m_mutex, and runs its own positioning.
 * requestAuthetion makes and configures the position source once. startLocation clears the search
 * position, starts updates and arms a 30-second time-out. Each fix is either kept as provisional
 * or ends the run with a success report. An error ends the run silently, and the time-out ends it
 * by reporting the last kept position or a failure.
 */
#include "location/LDWifiLocationManager.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"
#include "platform/foundation/SystemVersion.h"

#include <cmath>

namespace {
constexpr double kTimeout = 30.0;
// Degrees of latitude or longitude within which two fixes count as the same place.
constexpr double kSameFix = 0.000005;
} // namespace

std::shared_ptr<LDWifiLocationManager> LDWifiLocationManager::sharedHelper()
{
    return platform::PerEnvironment<LDWifiLocationManager>::get();
}

void LDWifiLocationManager::setCurrentLocation(double latitude, double lng, double alt)
{
    std::lock_guard lock(m_mutex);
    m_latitude = latitude;
    m_longitude = lng;
    m_altitude = alt;
}

double LDWifiLocationManager::getLatitude() const
{
    std::lock_guard lock(m_mutex);
    return m_latitude;
}
double LDWifiLocationManager::getLongitude() const
{
    std::lock_guard lock(m_mutex);
    return m_longitude;
}
double LDWifiLocationManager::getAltitude() const
{
    std::lock_guard lock(m_mutex);
    return m_altitude;
}
void LDWifiLocationManager::setMapcenter_latitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_mapcenterLatitude = v;
}
void LDWifiLocationManager::setMapcenter_longitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_mapcenterLongitude = v;
}
void LDWifiLocationManager::setMapcenter_altitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_mapcenterAltitude = v;
}
double LDWifiLocationManager::user_latitude() const
{
    std::lock_guard lock(m_mutex);
    return m_userLatitude;
}
double LDWifiLocationManager::user_longitude() const
{
    std::lock_guard lock(m_mutex);
    return m_userLongitude;
}
double LDWifiLocationManager::user_altitude() const
{
    std::lock_guard lock(m_mutex);
    return m_userAltitude;
}
void LDWifiLocationManager::setUser_latitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_userLatitude = v;
}
void LDWifiLocationManager::setUser_longitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_userLongitude = v;
}
void LDWifiLocationManager::setUser_altitude(double v)
{
    std::lock_guard lock(m_mutex);
    m_userAltitude = v;
}
double LDWifiLocationManager::mapRadious() const
{
    std::lock_guard lock(m_mutex);
    return m_mapRadious;
}
LDWifiLocationManager::SearchArea LDWifiLocationManager::searchArea() const
{
    std::lock_guard lock(m_mutex);
    // All three values are read under one lock, so a concurrent setter cannot hand a request a
    // mixed position and radius.
    return {m_latitude, m_longitude, m_mapRadious};
}
void LDWifiLocationManager::setMapRadious(double metres)
{
    std::lock_guard lock(m_mutex);
    m_mapRadious = metres;
}

double LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(double otherLat, double other_Lon, double self_Lat,
                                                                 double self_Lon)
{
    auto other = platform::CLLocation::initWithLatitude(otherLat, other_Lon);
    auto self = platform::CLLocation::initWithLatitude(self_Lat, self_Lon);
    return other.distanceFromLocation(self);
}

double LDWifiLocationManager::distanceBetweenTagetAndUserLocation(double latitude, double other_Lat) const
{
    return distanceBetweenTwoLocationOtherLat(latitude, other_Lat, user_latitude(), user_longitude());
}

std::weak_ptr<LDWifiLocationManagerProtocol> LDWifiLocationManager::protocol() const { return m_protocol.get(); }

void LDWifiLocationManager::setProtocol(std::weak_ptr<LDWifiLocationManagerProtocol> protocol)
{
    m_protocol.set(std::move(protocol));
}

int LDWifiLocationManager::updateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_updateCount;
}

bool LDWifiLocationManager::isLocating() const
{
    std::lock_guard lock(m_mutex);
    return m_timer.has_value();
}

bool LDWifiLocationManager::systemAtLeast8() const
{
    // Compares the environment profile's system version with "8.0". The authorisation requests in
    // requestAuthetion and startLocation are made only when this holds.
    return platform::versionAtLeast(platform::env().profile.systemVersion, "8.0");
}

void LDWifiLocationManager::requestAuthetion()
{
    std::shared_ptr<platform::CLLocationManager> manager;
    {
        std::lock_guard lock(m_mutex);
        if (!m_locationManager) {
            m_locationManager = platform::CLLocationManager::create();
            m_locationManager->setDistanceFilter(platform::kCLDistanceFilterNone);
            m_locationManager->setDesiredAccuracy(platform::kCLLocationAccuracyBest);
            // Only a weak reference is handed over. weak_from_this needs the store to be owned by
            // a shared_ptr, as sharedHelper's is.
            m_locationManager->setDelegate(weak_from_this());
        }
        manager = m_locationManager;
    }
    if (systemAtLeast8())
        manager->requestWhenInUseAuthorization();
}

void LDWifiLocationManager::startLocation()
{
    // The manager is copied out under the lock and called after it is released. The delegate
    // methods take m_mutex, which is not recursive, so a callback made from inside these calls
    // would otherwise block.
    std::shared_ptr<platform::CLLocationManager> manager;
    {
        std::lock_guard lock(m_mutex);
        manager = m_locationManager;
    }
    // Without requestAuthetion first there is no location service: nothing starts, and
    // the time-out ends the run as a failure.
    if (manager && systemAtLeast8())
        manager->requestWhenInUseAuthorization();
    {
        std::lock_guard lock(m_mutex);
        // Zeroed so the time-out reports a failure unless a fix is kept during this run.
        m_latitude = 0;
        m_longitude = 0;
    }
    if (manager)
        manager->startUpdatingLocation();
    std::lock_guard lock(m_mutex);
    // An earlier time-out is cancelled on the loop it was armed on, so at most one is pending.
    if (m_timer && m_timerLoop)
        m_timerLoop->cancelTimer(*m_timer);
    m_timerLoop = platform::env().mainLoop;
    m_timer = platform::after(kTimeout, shared_from_this(), &LDWifiLocationManager::locationTimeout);
}

void LDWifiLocationManager::stopLocating()
{
    std::shared_ptr<platform::CLLocationManager> manager;
    {
        std::lock_guard lock(m_mutex);
        if (m_timer && m_timerLoop)
            m_timerLoop->cancelTimer(*m_timer);
        m_timer.reset();
        m_timerLoop.reset();
        // Resetting the count makes the next run treat its first fixes as provisional again.
        m_updateCount = 0;
        manager = m_locationManager;
    }
    if (manager)
        manager->stopUpdatingLocation();
}

void LDWifiLocationManager::locationTimeout()
{
    stopLocating();
    double lat, lng, alt;
    {
        std::lock_guard lock(m_mutex);
        lat = m_latitude;
        lng = m_longitude;
        alt = m_altitude;
    }
    auto target = protocol().lock();
    if (!target)
        return;
    // Success needs both coordinates non-zero. Since startLocation zeroes them, a run that kept no
    // fix reports a failure.
    if (lat != 0 && lng != 0)
        target->wflocationManagerGetLocationSucceed(lat, lng, alt);
    else
        target->wflocationManagerGetLocationFailed();
}

void LDWifiLocationManager::locationManager(platform::CLLocationManager& manager,
                                            platform::CLAuthorizationStatus status)
{
    if (status == platform::kCLAuthorizationStatusNotDetermined)
        manager.requestWhenInUseAuthorization();
}

void LDWifiLocationManager::locationManager(platform::CLLocationManager&, const platform::CLLocation& newLocation,
                                            const std::optional<platform::CLLocation>& oldLocation)
{
    // Without a previous location, the old fix is (0, 0), so a first fix anywhere away from there
    // counts as moved.
    double oldLat = oldLocation ? oldLocation->latitude() : 0;
    double oldLng = oldLocation ? oldLocation->longitude() : 0;
    int before;
    {
        std::lock_guard lock(m_mutex);
        before = m_updateCount++;
    }
    bool moved =
        std::fabs(newLocation.latitude() - oldLat) > kSameFix || std::fabs(newLocation.longitude() - oldLng) > kSameFix;
    // Updates 0 and 1 of a run are provisional if they moved more than kSameFix; anything else
    // ends the run. For example, (31.2, 121.5) arriving first is kept. If (31.200003, 121.5)
    // follows, it differs by 0.000003, so it stops locating and reports success.
    if (before <= 1 && moved) {
        // Provisional: keep it as the search position, but wait for a steadier fix.
        if (newLocation.latitude() != 0 && newLocation.longitude() != 0)
            setCurrentLocation(newLocation.latitude(), newLocation.longitude(), newLocation.altitude());
        return;
    }
    stopLocating();
    if (auto target = protocol().lock())
        target->wflocationManagerGetLocationSucceed(newLocation.latitude(), newLocation.longitude(),
                                                    newLocation.altitude());
}

// An error only stops the run. The time-out is cancelled with it, so the protocol hears neither
// success nor failure.
void LDWifiLocationManager::locationManager(platform::CLLocationManager&, const platform::CLError&) { stopLocating(); }
