#pragma once
// One client's view of location services: start and stop updates from the
// environment's position source, ask for permission, and hear about fixes, failures
// and authorisation changes through a delegate, always on the main loop.
#include "platform/positioning/PositionSource.h"

#include <memory>
#include <optional>

namespace platform {

class CLLocationManager;

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    // locationManager:didChangeAuthorizationStatus:
    virtual void locationManager(CLLocationManager&, CLAuthorizationStatus) { }
    // locationManager:didUpdateToLocation:fromLocation: (nothing before the first fix)
    virtual void locationManager(CLLocationManager&, const CLLocation&, const std::optional<CLLocation>&) { }
    // locationManager:didFailWithError:
    virtual void locationManager(CLLocationManager&, const CLError&) { }
};

inline constexpr double kCLDistanceFilterNone = -1.0;
inline constexpr double kCLLocationAccuracyBest = -1.0;

class CLLocationManager : public std::enable_shared_from_this<CLLocationManager> {
public:
    // Over the environment's source (or the given one).
    static std::shared_ptr<CLLocationManager> create(std::shared_ptr<PositionSource> source = nullptr);
    ~CLLocationManager();

    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate);
    double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }

    static bool locationServicesEnabled();
    static CLAuthorizationStatus authorizationStatus();
    void requestWhenInUseAuthorization();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updates.has_value(); }
    const std::shared_ptr<PositionSource>& source() const { return m_source; }

    explicit CLLocationManager(std::shared_ptr<PositionSource> source);

private:
    std::shared_ptr<CLLocationManagerDelegate> delegate() const { return m_delegate.lock(); }

    std::shared_ptr<PositionSource> m_source;
    std::weak_ptr<CLLocationManagerDelegate> m_delegate;
    double m_distanceFilter = kCLDistanceFilterNone;
    double m_desiredAccuracy = kCLLocationAccuracyBest;
    std::optional<PositionSource::Token> m_updates;
    std::optional<PositionSource::Token> m_authObserver;
    std::optional<CLLocation> m_previous;
};

} // namespace platform
