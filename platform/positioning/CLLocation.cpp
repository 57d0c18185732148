/*
 * Measures the geodesic distance in metres between two positions on the WGS-84 ellipsoid using
 * GeographicLib, ignoring altitude.
 */
#include "platform/positioning/CLLocation.h"

#include <GeographicLib/Geodesic.hpp>

namespace platform {

double CLLocation::distanceFromLocation(const CLLocation& other) const
{
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(m_latitude, m_longitude, other.m_latitude, other.m_longitude, metres);
    return metres;
}

} // namespace platform
