#pragma once
// A position on the earth (degrees, metres) and the authorisation states of location
// services, as the platform names them.
#include <cstdint>

namespace platform {

enum CLAuthorizationStatus : int {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorizedAlways = 3,
    kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

inline bool isAuthorized(CLAuthorizationStatus s)
{
    return s == kCLAuthorizationStatusAuthorizedAlways || s == kCLAuthorizationStatusAuthorizedWhenInUse;
}

// Error codes of a failed positioning run.
enum CLErrorCode : int { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1 };

struct CLError {
    int code = kCLErrorLocationUnknown;
};

class CLLocation {
public:
    CLLocation() = default;
    // A negative accuracy means none is known; the timestamp counts seconds since 1970
    // (0: not known).
    CLLocation(double latitude, double longitude, double altitude = 0, double horizontalAccuracy = -1,
               double timestamp = 0)
        : m_latitude(latitude)
        , m_longitude(longitude)
        , m_altitude(altitude)
        , m_horizontalAccuracy(horizontalAccuracy)
        , m_timestamp(timestamp)
    {
    }
    // initWithLatitude:longitude:
    static CLLocation initWithLatitude(double latitude, double longitude) { return CLLocation(latitude, longitude); }

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    double altitude() const { return m_altitude; }
    // Metres around the position within which the device is.
    double horizontalAccuracy() const { return m_horizontalAccuracy; }
    double timestamp() const { return m_timestamp; }

    // Metres along the WGS-84 ellipsoid's geodesic; altitude is ignored.
    double distanceFromLocation(const CLLocation& other) const;

private:
    double m_latitude = 0;
    double m_longitude = 0;
    double m_altitude = 0;
    double m_horizontalAccuracy = -1;
    double m_timestamp = 0;
};

// The demo position: Shanghai, People's Square.
inline constexpr double kDemoLatitude = 31.2304;
inline constexpr double kDemoLongitude = 121.4737;

} // namespace platform
